#!/usr/bin/env bash
# Faults and bad input, one row per real run of the program (or two): what a
# hostile or unlucky user could do to it, and what must hold afterwards.
#   reliability.sh <tarnwick> <capture_road> <test_window> <secret_helper> <key_copies> <backup_probe>
#                  <history_fill> <accessible_press> <window_shot> [row...]
set -euo pipefail
app=$(realpath "$1") road=$(realpath "$2") window=$(realpath "$3") secrets=$(realpath "$4")
copies=$(realpath "$5") backup_probe=$(realpath "$6") fill=$(realpath "$7") press=$(realpath "$8")
window_shot=$(realpath "$9")
shift 9
rows=("$@")
work=$(mktemp -d)
pids=()
mounted=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
    [ -n "${KEEP:-}" ] && cp -r "$work" /tmp/reliability_keep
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

# A screenshot of the whole screen, kept for a look under $SHOTS when set.
shot() {
    [ -n "${SHOTS:-}" ] || return 0
    mkdir -p "$SHOTS"
    "$window_shot" 0 "$SHOTS/$1.png" >/dev/null 2>&1 || true
}

row_newer_schema() {  # a history a later version made: named, never written to, nothing typed stored
    begin newer-schema
    start_test_window
    make_history
    "$road" mark-newer-schema || fail "could not mark the schema"
    local before ready
    before=$(checksum "$(db)")
    ready=$(crumb_count database_ready)
    start_app
    wait_for 30 window_named '^Tarnwick: Typing History From a Newer Version$' || fail "no screen naming the newer version"
    shot newer-schema
    type_words 'nothing typed here may be kept '
    stop_app
    [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    [ "$(crumb_count database_ready)" -eq "$ready" ] || fail "the database opened"
    ls "$TARNWICK_HOME/data" | grep -q 'unreadable\|foreign' && fail "the file was set aside"
    return 0
}

row_killed_backup() {  # SIGKILL while a backup (an export) is being written; the next launch leaves no scratch
    begin killed-backup
    "$fill" fill 150000 >/dev/null || fail "the history could not be made"
    "$backup_probe" enable "e2e backup passphrase" >/dev/null || fail "backups could not be turned on"
    local data=$TARNWICK_HOME/data
    start_app
    half_written() { find "$data/backups" -name '.tarnwick-backup-*' -size +1M 2>/dev/null | grep -q .; }
    wait_for 60 half_written || fail "no backup was being written"
    kill -KILL "$app_pid"
    wait_for_exit "$app_pid" 10 || true
    local left ready
    left=$(cd "$data" && ls -a . backups | grep -E '\.sealed|^\.tarnwick-backup-' || true)
    [ -n "$left" ] || fail "the kill came too late to leave scratch files"
    echo "left by the kill: $(tr '\n' ' ' <<<"$left")"
    ready=$(crumb_count database_ready)
    start_app
    wait_for 30 more_crumbs database_ready "$ready" || fail "the next launch did not open the database"
    local name
    for name in $left; do
        [ ! -e "$data/$name" ] && [ ! -e "$data/backups/$name" ] || fail "'$name' is still there after the next launch"
    done
    # This launch's own backup runs; once it is written nothing else is left.
    wait_for 60 grep -q '"lastBackupDate"' "$data/backups/config.json" || fail "the next backup did not finish"
    sleep 1
    left=$(cd "$data" && ls -a . backups | grep -E '\.sealed|^\.tarnwick-backup-|importing|export-destination' || true)
    [ -z "$left" ] || fail "scratch files left after the next backup: $left"
    stop_app
}

# A start-up dialog that waits for the user gives way to SIGTERM.
sigterm_ends_dialog() {  # title
    wait_for 30 window_named "^$1\$" || fail "no dialog \"$1\""
    shot "dialog-$row"
    local sent=$SECONDS status=0
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" 2 || status=$?
    [ "$status" -ne 124 ] || fail "still running 2 s after SIGTERM with \"$1\" open"
    echo "SIGTERM with \"$1\" open: exited with status $status"
}

row_dialog_second_copy() {  # the running copy cannot be reached yet
    begin dialog-second-copy
    mkdir -p "$TARNWICK_HOME/data"
    flock "$TARNWICK_HOME/data/tarnwick.lock" sleep 60 & pids+=($!)
    sleep 0.5
    start_app
    sigterm_ends_dialog 'Tarnwick is already running'
}

row_dialog_read_only() {  # the data folder is on a read-only file system
    begin dialog-read-only
    mkdir -p "$TARNWICK_HOME/data"
    mount -t tmpfs -o ro,size=1m tmpfs "$TARNWICK_HOME/data" || { echo "skipped: cannot mount a tmpfs"; return 0; }
    mounted=$TARNWICK_HOME/data
    start_app
    sigterm_ends_dialog 'Tarnwick cannot start'
    umount "$mounted" && mounted=""
}

row_disk_full_start() {  # the history's disk is full at start: said in words, Try Again once there is room
    begin disk-full-start
    start_test_window
    start_app
    wait_for 60 has_crumb tap_created_successfully || fail "capture did not start"
    # The program's window, once shown, would take the keys typed for the test window.
    wait_for 30 window_named '^Tarnwick$' || fail "the window did not appear"
    type_words 'kept before filling the disk '
    stop_app
    "$road" dump >"$work/$row/before-dump.txt" 2>/dev/null || fail "dump failed"
    grep '^word ' "$work/$row/before-dump.txt" | sort >"$work/$row/before.txt" || true
    [ -s "$work/$row/before.txt" ] || fail "nothing was stored before the disk filled"
    local data=$TARNWICK_HOME/data
    mv "$data" "$data.disk"
    mkdir -p "$data"
    mount -t tmpfs -o "size=$(( $(du -sk "$data.disk" | cut -f1) + 4096 ))k" tmpfs "$data" \
        || { echo "skipped: cannot mount a tmpfs"; return 0; }
    mounted=$data
    cp -a "$data.disk/." "$data/"
    dd if=/dev/zero of="$data/filler" bs=64k 2>/dev/null || true
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app
    wait_for 30 window_named '^Tarnwick: Disk Full$' || fail "no screen saying the disk is full"
    shot disk-full
    grep -q 'SQLite error' "$work/$row/app.out" "$work/$row/app.err" && fail "raw SQLite text shown"
    rm -f "$data/filler"
    local ready taps
    ready=$(crumb_count database_ready)
    taps=$(crumb_count tap_created_successfully)
    wait_for 10 "$press" 'Try Again' || fail "\"Try Again\" could not be pressed"
    wait_for 30 more_crumbs database_ready "$ready" || fail "Try Again did not open the database"
    wait_for 30 window_named '^Tarnwick$' || fail "the dashboard did not come back"
    wait_for 30 more_crumbs tap_created_successfully "$taps" || fail "capture did not start after Try Again"
    sleep 2
    type_words 'stored again after freeing space '
    type_words 'once more with room on the disk '
    stop_app
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    grep -q '^integrity ok$' "$work/$row/dump.txt" || fail "integrity check failed"
    comm -23 "$work/$row/before.txt" <(grep '^word ' "$work/$row/dump.txt" | sort) | grep . \
        && fail "words stored before the disk filled were lost"
    local again=0
    for word in again after freeing space more with room disk; do
        [ "$(count_word "$word")" -ge 1 ] && again=$((again + 1))
    done
    [ "$again" -ge 2 ] || { cat "$work/$row/dump.txt"; fail "capture stored nothing after Try Again"; }
    umount "$mounted" && mounted=""
}

row_key_copies() {  # after the open, the key is only where SQLCipher keeps it
    begin key-copies
    start_app
    wait_for 30 has_crumb database_ready || fail "the database did not open"
    wait_for 60 has_crumb tap_created_successfully || fail "capture did not start"
    sleep 5  # the start-up reads open the readers
    local key base counts
    key=$("$secrets" hex database-encryption-key) || fail "the key could not be read"
    base=$("$copies" baseline) || fail "no baseline"
    counts=$("$copies" scan "$app_pid" "$key" "$(db)") || fail "the program's memory could not be read"
    stop_app
    local per_raw per_hex raw hex connections
    per_raw=$(awk '$1 == "raw" { print $2 }' <<<"$base")
    per_hex=$(awk '$1 == "hex" { print $2 }' <<<"$base")
    raw=$(awk '$1 == "raw" { print $2 }' <<<"$counts")
    hex=$(awk '$1 == "hex" { print $2 }' <<<"$counts")
    connections=$(awk '$1 == "connections" { print $2 }' <<<"$counts")
    echo "SQLCipher keeps $per_raw raw and $per_hex hex copies per connection;" \
         "the program holds $raw raw and $hex hex copies over $connections connections"
    [ "$connections" -ge 1 ] || fail "no connection of the database found"
    [ "$raw" -le $((connections * per_raw)) ] || fail "$raw raw copies of the key, over $connections connections"
    [ "$hex" -le $((connections * per_hex)) ] || fail "$hex hex copies of the key, over $connections connections"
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
