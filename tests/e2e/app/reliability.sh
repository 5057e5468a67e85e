#!/usr/bin/env bash
# Faults and bad input, one row per real run of the program (or two): what a
# hostile or unlucky user could do to it, and what must hold afterwards.
#   reliability.sh <tarnwick> <capture_road> <test_window> <secret_helper> <key_copies> <backup_probe>
#                  <history_fill> <accessible_press> <window_shot> [row...]
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$(realpath "$1") road=$(realpath "$2") window=$(realpath "$3") secrets=$(realpath "$4")
copies=$(realpath "$5") backup_probe=$(realpath "$6") fill=$(realpath "$7") press=$(realpath "$8")
window_shot=$(realpath "$9")
names=$(dirname "$road")/tarnwick_accessible_names  # built beside the other probes
shift 9
rows=("$@")
mounted=""
unmount_tmpfs() { [ -z "$mounted" ] || umount "$mounted"; }
at_exit unmount_tmpfs
row=""
failure_details() {
    echo "(row $row)"
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}

active_window_is() { contains "$(xdotool getactivewindow getwindowname 2>/dev/null)" "$1"; }
begin() {  # row name: a fresh home with onboarding done
    row=$1
    mkdir -p "$work/$row"
    use_home "$work/$row/home"
    program_log=$work/$row/app
    preferences
    echo "--- $row"
}
# type_words <text>: into the test window's field once the program has taken
# it in; waits until the Overview counts the words.
type_words() {
    focus_text_field
    type_counted "$1"
}
start_test_window_once() {
    [ -n "${test_wid:-}" ] || start_test_window
}
count_word() { grep -cE "^word final=$1 " "$work/$row/dump.txt" || true; }

row_two_launches() {
    begin two-launches
    start_test_window_once
    start_program
    local first=$app_pid
    await_database
    await_capture
    await_window
    # The first run keeps logging (its history jobs run on): what would show a
    # second run is a start of its own in the journal, a new session or the
    # first line every launch writes.
    local crumbs_before session_before
    crumbs_before=$(wc -l <"$crumbs")
    session_before=$(grep -o '"sessionID":"[^"]*"' "$TARNWICK_HOME/state/Diagnostics/session-state.json")
    activate "$test_wid"
    start_program
    local second=$app_pid
    local status=0
    wait_for_exit "$second" 15 || status=$?
    [ "$status" -eq 0 ] || fail "the second launch exited with $status"
    grep -q 'Tarnwick is already running' "$program_log.err" || fail "no message on standard error"
    wait_for 5 active_window_is '^Tarnwick$' || fail "the running window was not brought forward"
    [ "$(grep -o '"sessionID":"[^"]*"' "$TARNWICK_HOME/state/Diagnostics/session-state.json")" = "$session_before" ] \
        || fail "the second launch started a session in the journal"
    contains "$(tail -n +"$((crumbs_before + 1))" "$crumbs")" 'insight_unlock_rollout_flags' \
        && fail "the second launch wrote to the journal"
    [ ! -e "$TARNWICK_HOME/state/Diagnostics/last-unclean-session.json" ] || fail "a false unclean-exit report"
    type_words 'only once please '
    app_pid=$first
    stop_program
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
    start_program
    wait_for 30 has_window 'Tarnwick: Typing History Key Missing' || fail "no screen saying the key is missing"
    sleep 0.5  # the page's first paint
    shot key-missing
    ! "$secrets" has database-encryption-key || fail "a new key was made"
    [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    contains "$(ls "$TARNWICK_HOME/data")" 'unreadable\|foreign' && fail "a file was set aside"
    stop_program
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
    ready=$(crumb_count database_ready)
    start_program
    wait_for 30 has_window 'Tarnwick: Typing History Unreadable' || fail "no recovery screen"
    [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    contains "$(ls "$TARNWICK_HOME/data")" 'unreadable' && fail "the file was set aside unasked"
    [ "$(crumb_count database_ready)" -eq "$ready" ] || fail "a database opened"
    stop_program
}

row_foreign() {
    begin foreign-sqlite
    mkdir -p "$TARNWICK_HOME/data"
    sqlite3 "$(db)" "CREATE TABLE moz_places (url TEXT); INSERT INTO moz_places VALUES ('https://example.org');"
    local before
    before=$(checksum "$(db)")
    start_program
    await_database
    wait_for 15 has_window 'Typing History' || fail "the user was not told"
    local aside
    aside=$(ls "$TARNWICK_HOME/data" | grep '\.foreign-' | grep -v -- '-wal\|-shm' | head -n 1 || true)
    [ -n "$aside" ] || fail "the foreign file was not set aside"
    [ "$(checksum "$TARNWICK_HOME/data/$aside")" = "$before" ] || fail "the foreign file changed"
    stop_program
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    grep -q 'moz_places' "$work/$row/dump.txt" && fail "foreign tables adopted"
    grep -q '^integrity ok$' "$work/$row/dump.txt" || fail "integrity check failed"
}

row_crash() {
    begin crash
    mkdir -p "$work/$row/cwd"
    start_program bash -c 'cd "$1" && ulimit -c unlimited && exec "$2"' crash "$work/$row/cwd" "$app"
    await_database
    kill -ABRT "$app_pid"
    local status=0
    wait_for_exit "$app_pid" 15 || status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "exit status $status after SIGABRT"
    [ -z "$(ls -A "$work/$row/cwd")" ] || fail "a core file was written: $(ls "$work/$row/cwd")"
    ls "$TARNWICK_HOME/state/Diagnostics/"*.crash >/dev/null 2>&1 || fail "no crash note"
    : >"$crumbs"  # the journal trims itself: look at this start's lines only
    start_program
    await_database
    stop_program
}

row_preferences() {  # deep | huge
    begin "preferences-$1"
    case $1 in
        deep) python3 -c "import sys; sys.stdout.write('{\"a\": ' + '[' * 200000 + ']' * 200000 + '}')" \
                  >"$prefs" ;;
        huge) python3 -c "import sys; sys.stdout.write('{' + ','.join('\"k%d\": %d' % (i, i) for i in range(3000000)) + '}')" \
                  >"$prefs" ;;
    esac
    local started=$SECONDS
    start_program
    await_database
    [ $((SECONDS - started)) -le 15 ] || fail "start-up took $((SECONDS - started)) s"
    contains "$(ls "$TARNWICK_HOME/config/")" 'preferences.json.corrupt-' || fail "the file was not set aside"
    wait_for 10 has_window 'Settings reset' || fail "no warning"
    stop_program
    [ "$(stat -c %s "$prefs")" -lt 4096 ] || fail "a large settings file was written"
}

row_locked_keyring() {
    begin locked-keyring
    make_history
    local collection
    collection=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.ReadAlias default | grep -o "/org/freedesktop/secrets/collection/[A-Za-z0-9_]*")
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.Lock "['$collection']" >/dev/null || fail "could not lock the keyring"
    start_program
    wait_for 60 has_window 'Tarnwick: Keyring Locked' || fail "no screen saying the keyring is locked"
    stop_program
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
    start_test_window_once
    : >"$crumbs"  # the journal trims itself: look at this start's lines only
    start_program
    await_database
    wait_for 60 crumbs_above tap_created_successfully "$e2e_taps_before" || { df "$data"; fail "capture did not start"; }
    await_window
    type_words 'before filling '
    dd if=/dev/zero of="$data/filler" bs=64k 2>/dev/null || true
    # Nothing typed now can be kept: the focus moves as before (out of the
    # password field is enough, whatever capture makes of the full disk), and
    # the words are typed, not waited for.
    activate "$test_wid"
    xdotool key --delay 150 Tab
    wait_for 10 chip_is 'Paused: secure field' || true
    xdotool key --delay 150 Tab
    wait_for 10 eval '! chip_is "Paused: secure field"' || true
    xdotool type --delay 110 'while the disk is full nothing fits in there at all so these words cannot be kept '
    wait_for 20 has_crumb 'database_health_probe_failed.*error_code=28' || fail "the diagnostics do not say the disk is full"
    rm -f "$data/filler"
    # With room again capture records once its writes go through: the chip of
    # the full disk, if it showed, goes.
    wait_for 30 capture_records || true
    type_words 'after space returned '
    stop_program
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    for word in after space returned; do
        [ "$(count_word "$word")" -eq 1 ] || { cat "$work/$row/dump.txt"; fail "'$word' not stored after space returned"; }
    done
    umount "$mounted" && mounted=""
}

# The database's writes fail with ENOSPC while words are typed (the build of
# the program that follows a fault control file), then go through again: the
# first word typed after the fault holds only its own letters.
row_word_after_fault() {
    begin word-after-fault
    make_history
    start_test_window_once
    local control=$work/$row/faults
    : >"$control"
    start_program env TARNWICK_FAULT_CONTROL="$control" "$app"
    await_database
    await_capture
    await_window
    type_words 'before the fault '
    local failed
    failed=$(crumb_count 'failed_to_persist_word')
    # The disk is full: every write of the history fails, and its folder tells
    # no room, so capture stays paused until the disk has room again.
    printf 'write ENOSPC always tarnwick.sqlite\nspace ENOSPC always %s\n' "$TARNWICK_HOME/data" >"$control"
    activate "$test_wid"
    # Typed fast and on without a stop: the failed write is told at once here,
    # so the pause comes in the middle of a word; what is typed while it
    # lasts is lost.
    xdotool type --delay 20 'while the disk is full these words cannot be kept and the typing goes on'
    wait_for 20 crumbs_above 'failed_to_persist_word' "$failed" || fail "no word write failed while the disk was full"
    wait_for 20 chip_is 'Paused: saving typing data' || fail "capture did not pause (chip: '$(capture_chip)')"
    shot word-after-fault-paused
    xdotool type --delay 110 ' regardless of the pause '
    : >"$control"
    wait_for 30 capture_records || fail "capture did not record once the disk had room (chip: '$(capture_chip)')"
    type_counted 'afterfree words '
    stop_program
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    grep -E '^word final=' "$work/$row/dump.txt" | cut -d' ' -f2 | tr '\n' ' '
    echo
    [ "$(count_word afterfree)" -eq 1 ] || { cat "$work/$row/dump.txt"; fail "'afterfree' not stored as typed"; }
    grep -qE '^word final=[^ ]+afterfree ' "$work/$row/dump.txt" \
        && { cat "$work/$row/dump.txt"; fail "letters typed during the fault joined the first word after it"; }
    for word in before fault words; do
        [ "$(count_word "$word")" -eq 1 ] || { cat "$work/$row/dump.txt"; fail "'$word' not stored once"; }
    done
    # The word whose write failed, and what was typed during the pause, are not stored.
    for word in while regardless pause; do
        [ "$(count_word "$word")" -eq 0 ] || { cat "$work/$row/dump.txt"; fail "'$word' stored from the full disk"; }
    done
}

# The diagnostics journal's folder fails every write and rename for a while:
# the program records on, the session file keeps its last good state with no
# half file beside it, and the journal takes lines again afterwards.
row_journal_fault() {
    begin journal-fault
    make_history
    start_test_window_once
    local control=$work/$row/faults folder=$TARNWICK_HOME/state/Diagnostics
    : >"$control"
    start_program env TARNWICK_FAULT_CONTROL="$control" "$app"
    await_database
    await_capture
    await_window
    type_words 'before the journal fails '
    printf 'write ENOSPC always Diagnostics\nrename EIO always Diagnostics\n' >"$control"
    sleep 0.5  # the rules taken in
    local lines state
    lines=$(wc -l <"$crumbs")
    type_words 'while nothing reaches it '
    sleep 16  # a heartbeat of the session file falls due, and fails
    state=$(cat "$folder/session-state.json")
    grep -q '"didExitCleanly":false' <<<"$state" || fail "the session file lost its state"
    [ -z "$(find "$folder" -name '.*' -print -quit)" ] \
        || { ls -la "$folder"; fail "a half-written file in the journal's folder"; }
    [ "$(wc -l <"$crumbs")" -eq "$lines" ] || fail "the journal took lines while its disk failed"
    : >"$control"
    sleep 0.5
    type_words 'after the journal works again '
    stop_program
    grep -q '"didExitCleanly":true' "$folder/session-state.json" || fail "the clean exit was not recorded"
    [ "$(wc -l <"$crumbs")" -gt "$lines" ] || fail "the journal took no lines once its disk worked again"
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    for word in before nothing reaches again; do
        [ "$(count_word "$word")" -eq 1 ] || { cat "$work/$row/dump.txt"; fail "'$word' not stored once"; }
    done
}

# A screenshot of the whole screen, kept for a look under $SHOTS when set.
shot() {
    [ -n "${SHOTS:-}" ] || return 0
    mkdir -p "$SHOTS"
    "$window_shot" 0 "$SHOTS/$1.png" >/dev/null 2>&1 || true
}

row_newer_schema() {  # a history a later version made: named, never written to, nothing typed stored
    begin newer-schema
    start_test_window_once
    make_history
    "$road" mark-newer-schema || fail "could not mark the schema"
    local before ready
    before=$(checksum "$(db)")
    ready=$(crumb_count database_ready)
    start_program
    wait_for 30 has_window 'Tarnwick: Typing History From a Newer Version' || fail "no screen naming the newer version"
    shot newer-schema
    # Typed as in the other rows, the focus moved in the field first; with no
    # main window no chip shows what capture makes of it, so the moves get the
    # time they take on a busy desktop, and the words the time a write would.
    activate "$test_wid"
    xdotool key --delay 150 Tab
    sleep 1  # the move into the password field taken in
    xdotool key --delay 150 Tab
    sleep 2  # the move back, and capture confirming the text field
    xdotool type --delay 110 'nothing typed here may be kept '
    sleep 2  # the time their write would take, were they kept
    stop_program
    [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    [ "$(crumb_count database_ready)" -eq "$ready" ] || fail "the database opened"
    contains "$(ls "$TARNWICK_HOME/data")" 'unreadable\|foreign' && fail "the file was set aside"
    return 0
}

row_killed_backup() {  # SIGKILL while a backup (an export) is being written; the next launch leaves no scratch
    begin killed-backup
    "$fill" fill 150000 >/dev/null || fail "the history could not be made"
    "$backup_probe" enable "e2e backup passphrase" >/dev/null || fail "backups could not be turned on"
    local data=$TARNWICK_HOME/data
    start_program
    stop_half_written 60 "$app_pid" "$data/backups/.tarnwick-backup-*" || fail "no backup was caught being written"
    kill -KILL "$app_pid"
    wait_for_exit "$app_pid" 10 || true
    scratch() { (cd "$data" && ls -a . backups | grep -E "$1") || true; }
    local left
    left=$(scratch '\.sealed|^\.tarnwick-backup-')
    [ -n "$left" ] || fail "the kill came too late to leave scratch files"
    echo "left by the kill: $(tr '\n' ' ' <<<"$left")"
    start_program
    await_database
    local name
    for name in $left; do
        [ ! -e "$data/$name" ] && [ ! -e "$data/backups/$name" ] || fail "'$name' is still there after the next launch"
    done
    # This launch's own backup runs; once it is written nothing else is left.
    wait_for 60 grep -q '"lastBackupDate"' "$data/backups/config.json" || fail "the next backup did not finish"
    no_scratch() { [ -z "$(scratch '\.sealed|^\.tarnwick-backup-|importing|export-destination')" ]; }
    wait_for 10 no_scratch || fail "scratch files left after the next backup: $(scratch '\.sealed|^\.tarnwick-backup-|importing|export-destination')"
    stop_program
}

# A start-up dialog that waits for the user gives way to SIGTERM.
sigterm_ends_dialog() {  # title
    wait_for 30 has_window "$1" || fail "no dialog \"$1\""
    shot "dialog-$row"
    local status=0
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" 2 || status=$?
    [ "$status" -ne 124 ] || fail "still running 2 s after SIGTERM with \"$1\" open"
    echo "SIGTERM with \"$1\" open: exited with status $status"
}

row_dialog_second_copy() {  # the running copy cannot be reached yet
    begin dialog-second-copy
    mkdir -p "$TARNWICK_HOME/data"
    local lock=$TARNWICK_HOME/data/tarnwick.lock
    flock "$lock" sleep 60 &
    owned $!
    lock_held() { ! flock -n "$lock" true; }
    wait_for 10 lock_held || fail "the lock of the running copy was not taken"
    start_program
    sigterm_ends_dialog 'Tarnwick is already running'
}

row_dialog_read_only() {  # the data folder is on a read-only file system
    begin dialog-read-only
    mkdir -p "$TARNWICK_HOME/data"
    mount -t tmpfs -o ro,size=1m tmpfs "$TARNWICK_HOME/data" || { echo "skipped: cannot mount a tmpfs"; return 0; }
    mounted=$TARNWICK_HOME/data
    start_program
    sigterm_ends_dialog 'Tarnwick cannot start'
    umount "$mounted" && mounted=""
}

row_disk_full_start() {  # the history's disk is full at start: said in words, Try Again once there is room
    begin disk-full-start
    start_test_window_once
    start_program
    await_capture
    # The program's window, once shown, would take the keys typed for the test window.
    await_window
    type_words 'kept before filling the disk '
    stop_program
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
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
    wait_for 30 has_window 'Tarnwick: Disk Full' || fail "no screen saying the disk is full"
    shot disk-full
    grep -q 'SQLite error' "$program_log.out" "$program_log.err" && fail "raw SQLite text shown"
    rm -f "$data/filler"
    local ready taps
    ready=$(crumb_count database_ready)
    taps=$(crumb_count tap_created_successfully)
    wait_for 10 "$press" 'Try Again' || fail "\"Try Again\" could not be pressed"
    wait_for 30 crumbs_above database_ready "$ready" || fail "Try Again did not open the database"
    wait_for 30 has_window Tarnwick || fail "the dashboard did not come back"
    wait_for 30 crumbs_above tap_created_successfully "$taps" || fail "capture did not start after Try Again"
    type_words 'stored again after freeing space '
    type_words 'once more with room on the disk '
    stop_program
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
    start_program
    await_database
    await_capture
    # The start-up reads open the readers.
    wait_for 30 startup_settled || fail "the start-up reads did not end"
    local key base counts
    key=$("$secrets" hex database-encryption-key) || fail "the key could not be read"
    base=$("$copies" baseline) || fail "no baseline"
    counts=$("$copies" scan "$app_pid" "$key" "$(db)") || fail "the program's memory could not be read"
    stop_program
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
