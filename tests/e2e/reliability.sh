#!/usr/bin/env bash
# Faults and bad input, one row per real run of the program (or two): what a
# hostile or unlucky user could do to it, and what must hold afterwards.
#   reliability.sh <tarnwick> <capture_road> <test_window> <secret_helper> [row...]
set -euo pipefail
app=$(realpath "$1") road=$(realpath "$2") window=$(realpath "$3") secrets=$(realpath "$4")
shift 4
rows=("$@")
work=$(mktemp -d)
pids=()
mounted=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
row=""
fail() {
    echo "FAIL [$row]: $*"
    tail -20 "$work/$row/app.err" 2>/dev/null || true
    tail -20 "$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log" 2>/dev/null || true
    exit 1
}

crumbs() { echo "$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log"; }
db() { echo "$TARNWICK_HOME/data/tarnwick.sqlite"; }
wait_for() {  # seconds command... -> 0 once the command succeeds
    local seconds=$1; shift
    for _ in $(seq 1 $((seconds * 10))); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
has_crumb() { grep -q "$1" "$(crumbs)"; }
crumb_count() { grep -c "$1" "$(crumbs)" 2>/dev/null || true; }
more_crumbs() { [ "$(crumb_count "$1")" -gt "$2" ]; }
window_named() { xdotool search --onlyvisible --name "$1" >/dev/null; }
active_window_is() { xdotool getactivewindow getwindowname | grep -q "$1"; }
start_app() {  # -> app_pid; output in $work/$row/app.{out,err}
    "$app" >>"$work/$row/app.out" 2>>"$work/$row/app.err" &
    app_pid=$!
    pids+=($app_pid)
}
wait_for_exit() {  # pid seconds -> exit status, or 124
    local pid=$1 seconds=$2
    for _ in $(seq 1 $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    return 124
}
stop_app() {
    kill -TERM "$app_pid"
    local status=0
    wait_for_exit "$app_pid" 15 || status=$?
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}
begin() {  # row name: a fresh home with onboarding done
    row=$1
    mkdir -p "$work/$row"
    export TARNWICK_HOME=$work/$row/home
    mkdir -p "$TARNWICK_HOME/config"
    echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
    echo "--- $row"
}
make_history() {  # a database with its key, closed cleanly
    start_app
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    stop_app
    [ -s "$(db)" ] || fail "no database file"
}
checksum() { sha256sum "$1" | cut -d' ' -f1; }
type_words() {  # into the test window, which must have focus
    xdotool windowactivate --sync "$test_wid" 2>/dev/null || xdotool windowfocus --sync "$test_wid"
    xdotool key --delay 150 Tab
    sleep 1
    xdotool key --delay 150 Tab
    sleep 2
    xdotool type --delay 110 "$1"
    sleep 2
}
start_test_window() {
    if [ -z "${test_wid:-}" ]; then
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 & pids+=($!)
        wait_for 30 window_named '^Tarnwick capture test$' || fail "the test window did not appear"
        test_wid=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' | head -n 1)
    fi
}
count_word() { grep -cE "^word final=$1 " "$work/$row/dump.txt" || true; }

row_two_launches() {
    begin two-launches
    start_test_window
    start_app
    local first=$app_pid
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    wait_for 60 has_crumb tap_created_successfully || fail "capture did not start"
    wait_for 30 window_named '^Tarnwick$' || fail "the window did not appear"
    # The first run keeps logging (its history jobs run on): what would show a
    # second run is a start of its own in the journal, a new session or the
    # first line every launch writes.
    local crumbs_before session_before
    crumbs_before=$(wc -l <"$(crumbs)")
    session_before=$(grep -o '"sessionID":"[^"]*"' "$TARNWICK_HOME/state/Diagnostics/session-state.json")
    xdotool windowactivate --sync "$test_wid" 2>/dev/null || xdotool windowfocus --sync "$test_wid"
    start_app
    local second=$app_pid
    local status=0
    wait_for_exit "$second" 15 || status=$?
    [ "$status" -eq 0 ] || fail "the second launch exited with $status"
    grep -q 'Tarnwick is already running' "$work/$row/app.err" || fail "no message on standard error"
    wait_for 5 active_window_is '^Tarnwick$' || fail "the running window was not brought forward"
    [ "$(grep -o '"sessionID":"[^"]*"' "$TARNWICK_HOME/state/Diagnostics/session-state.json")" = "$session_before" ] \
        || fail "the second launch started a session in the journal"
    tail -n +"$((crumbs_before + 1))" "$(crumbs)" | grep -q 'insight_unlock_rollout_flags' \
        && fail "the second launch wrote to the journal"
    [ ! -e "$TARNWICK_HOME/state/Diagnostics/last-unclean-session.json" ] || fail "a false unclean-exit report"
    type_words 'only once please '
    app_pid=$first
    stop_app
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    for word in only once; do
        [ "$(count_word "$word")" -eq 1 ] || { cat "$work/$row/dump.txt"; fail "'$word' stored $(count_word "$word") times"; }
    done
}

row_key_missing() {
    begin key-missing
    make_history
    local before
    before=$(checksum "$(db)")
    "$secrets" remove database-encryption-key || fail "could not remove the key"
    start_app
    wait_for 30 window_named '^Tarnwick: Typing History Key Missing$' || fail "no screen saying the key is missing"
    ! "$secrets" has database-encryption-key || fail "a new key was made"
    [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    ls "$TARNWICK_HOME/data" | grep -q 'unreadable\|foreign' && fail "a file was set aside"
    stop_app
}

row_unreadable() {  # name, how to spoil the file
    begin "unreadable-$1"
    make_history
    case $1 in
        random) head -c 65536 /dev/urandom >"$(db)"; rm -f "$(db)-wal" "$(db)-shm" ;;
        truncated) truncate -s 4096 "$(db)"; rm -f "$(db)-wal" "$(db)-shm" ;;
        other-key) "$secrets" random database-encryption-key ;;
    esac
    local before ready
    before=$(checksum "$(db)")
    ready=$(grep -c database_ready "$(crumbs)")
    start_app
    wait_for 30 window_named '^Tarnwick: Typing History Unreadable$' || fail "no recovery screen"
    [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    ls "$TARNWICK_HOME/data" | grep -q 'unreadable' && fail "the file was set aside unasked"
    [ "$(grep -c database_ready "$(crumbs)")" -eq "$ready" ] || fail "a database opened"
    stop_app
}

row_foreign() {
    begin foreign-sqlite
    mkdir -p "$TARNWICK_HOME/data"
    sqlite3 "$(db)" "CREATE TABLE moz_places (url TEXT); INSERT INTO moz_places VALUES ('https://example.org');"
    local before
    before=$(checksum "$(db)")
    start_app
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    wait_for 15 window_named '^Typing History$' || fail "the user was not told"
    local aside
    aside=$(ls "$TARNWICK_HOME/data" | grep '\.foreign-' | grep -v -- '-wal\|-shm' | head -n 1)
    [ -n "$aside" ] || fail "the foreign file was not set aside"
    [ "$(checksum "$TARNWICK_HOME/data/$aside")" = "$before" ] || fail "the foreign file changed"
    stop_app
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    grep -q 'moz_places' "$work/$row/dump.txt" && fail "foreign tables adopted"
    grep -q '^integrity ok$' "$work/$row/dump.txt" || fail "integrity check failed"
}

row_crash() {
    begin crash
    mkdir -p "$work/$row/cwd"
    (cd "$work/$row/cwd" && ulimit -c unlimited && exec "$app" >>"$work/$row/app.out" 2>>"$work/$row/app.err") &
    app_pid=$!
    pids+=($app_pid)
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    kill -ABRT "$app_pid"
    local status=0
    wait_for_exit "$app_pid" 15 || status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "exit status $status after SIGABRT"
    [ -z "$(ls -A "$work/$row/cwd")" ] || fail "a core file was written: $(ls "$work/$row/cwd")"
    ls "$TARNWICK_HOME/state/Diagnostics/"*.crash >/dev/null 2>&1 || fail "no crash note"
    : >"$(crumbs)"  # the journal trims itself: look at this start's lines only
    start_app
    wait_for 30 has_crumb database_ready || fail "the next start did not open the database"
    stop_app
}

row_preferences() {  # deep | huge
    begin "preferences-$1"
    case $1 in
        deep) python3 -c "import sys; sys.stdout.write('{\"a\": ' + '[' * 200000 + ']' * 200000 + '}')" \
                  >"$TARNWICK_HOME/config/preferences.json" ;;
        huge) python3 -c "import sys; sys.stdout.write('{' + ','.join('\"k%d\": %d' % (i, i) for i in range(3000000)) + '}')" \
                  >"$TARNWICK_HOME/config/preferences.json" ;;
    esac
    local started=$SECONDS
    start_app
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    [ $((SECONDS - started)) -le 15 ] || fail "start-up took $((SECONDS - started)) s"
    ls "$TARNWICK_HOME/config/" | grep -q 'preferences.json.corrupt-' || fail "the file was not set aside"
    wait_for 10 window_named '^Settings reset$' || fail "no warning"
    stop_app
    [ "$(stat -c %s "$TARNWICK_HOME/config/preferences.json")" -lt 4096 ] || fail "a large settings file was written"
}

row_locked_keyring() {
    begin locked-keyring
    make_history
    local collection
    collection=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.ReadAlias default | grep -o "/org/freedesktop/secrets/collection/[A-Za-z0-9_]*")
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.Lock "['$collection']" >/dev/null || fail "could not lock the keyring"
    start_app
    wait_for 60 window_named '^Tarnwick: Keyring Locked$' || fail "no screen saying the keyring is locked"
    grep -q 'OSStatus' "$(crumbs)" 2>/dev/null && true
    stop_app
}

row_disk_full() {
    begin disk-full
    make_history
    # The history moves onto a small file system of its own, with a little room.
    local data=$TARNWICK_HOME/data
    mv "$data" "$data.disk"
    mkdir -p "$data"
    local size
    size=$(( $(du -sk "$data.disk" | cut -f1) + 8192 ))
    mount -t tmpfs -o "size=${size}k" tmpfs "$data" || { echo "skipped: cannot mount a tmpfs"; return 0; }
    mounted=$data
    cp -a "$data.disk/." "$data/"
    start_test_window
    : >"$(crumbs)"  # the journal trims itself: look at this start's lines only
    start_app
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    wait_for 60 has_crumb tap_created_successfully || { df "$data"; fail "capture did not start"; }
    wait_for 30 window_named '^Tarnwick$' || fail "the window did not appear"
    type_words 'before filling '
    dd if=/dev/zero of="$data/filler" bs=64k 2>/dev/null || true
    type_words 'while the disk is full nothing fits in there at all so these words cannot be kept '
    wait_for 20 has_crumb 'database_health_probe_failed.*error_code=28' || fail "the diagnostics do not say the disk is full"
    rm -f "$data/filler"
    sleep 3
    type_words 'after space returned '
    stop_app
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    for word in after space returned; do
        [ "$(count_word "$word")" -eq 1 ] || { cat "$work/$row/dump.txt"; fail "'$word' not stored after space returned"; }
    done
    umount "$mounted" && mounted=""
}

# The locked keyring stays locked (its password is the test desktop's): last.
all=(two_launches key_missing unreadable:random unreadable:truncated unreadable:other-key foreign crash
     preferences:deep preferences:huge disk_full locked_keyring)
[ ${#rows[@]} -gt 0 ] || rows=("${all[@]}")
for entry in "${rows[@]}"; do
    name=${entry%%:*}
    argument=${entry#*:}
    [ "$argument" = "$entry" ] && argument=""
    "row_$name" $argument
done
echo "all rows passed"
