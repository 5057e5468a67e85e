#!/usr/bin/env bash
# What an unlucky user can leave where the program reads its files, one row a
# real start: a named pipe or an endless device in place of the settings or
# of a database file, and a reset flag written by hand. The program starts
# without blocking, says which file it is, keeps the history, and a SIGTERM
# or Ctrl+Q ends it within a second in each state.
#   odd_files.sh <tarnwick> <capture_road> <window_shot> [row...]
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$(realpath "$1") road=$(realpath "$2") window_shot=$(realpath "$3")
shift 3
rows=("$@")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
row=""
failure_details() {
    echo "(row $row)"
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}

begin() {  # row name: a fresh home with onboarding done
    row=$1
    mkdir -p "$work/$row"
    use_home "$work/$row/home"
    program_log=$work/$row/app
    preferences
    echo "--- $row"
}
# A screenshot of the whole screen, and one under a compositor, kept for a
# look under $SHOTS when set.
shot() {
    [ -n "${SHOTS:-}" ] || return 0
    mkdir -p "$SHOTS"
    "$window_shot" 0 "$SHOTS/$1.png" >/dev/null 2>&1 || true
    start_compositor
    "$window_shot" 0 "$SHOTS/$1-composited.png" >/dev/null 2>&1 || true
    stop_compositor
}
# odd_file <pipe|zero> <path>: a named pipe at <path>, or a link to /dev/zero.
odd_file() {
    case $1 in
        pipe) mkfifo "$2" ;;
        zero) ln -s /dev/zero "$2" ;;
    esac
}
# names_file <path>: a window on screen says what is at <path> ("<path> is a ...").
names_file() { contains "$(tree)" -F "$1 is a"; }
# ends_within_a_second <how>: SIGTERM, or Ctrl+Q pressed in the window titled
# $2; the program must be gone a second later, with exit status 0.
ends_within_a_second() {
    local status=0 started
    if [ "$1" = ctrl+q ]; then
        focus_window "$2"
        started=$(date +%s%N)
        xdotool key --clearmodifiers ctrl+q
    else
        started=$(date +%s%N)
        kill -TERM "$app_pid"
    fi
    wait_for_exit "$app_pid" 1 || status=$?
    [ "$status" -ne 124 ] || fail "still running a second after $1"
    [ "$status" -eq 0 ] || fail "$1: exit status $status"
    echo "$1: ended in $((($(date +%s%N) - started) / 1000000)) ms"
}

row_preferences() {  # pipe | zero, how it ends: the settings file is a named pipe, or a link to /dev/zero
    begin "preferences-$1"
    rm -f "$prefs"
    odd_file "$1" "$prefs"
    start_program
    wait_for 15 has_window 'Settings reset' || fail "no warning about the settings file"
    shot "preferences-$1"
    wait_for 15 names_file "$prefs" || fail "the warning does not name the file"
    # The rest of the program runs on the defaults: the dashboard's database opens.
    await_database
    ends_within_a_second "${2:-SIGTERM}" 'Settings reset'
    case $1 in
        pipe) [ -p "$prefs" ] || fail "the pipe was replaced" ;;
        zero) [ "$(readlink "$prefs")" = /dev/zero ] || fail "the link was replaced" ;;
    esac
    [ "$(ls "$TARNWICK_HOME/config")" = preferences.json ] || fail "files beside the settings: $(ls "$TARNWICK_HOME/config")"
}

row_database() {  # suffix how: a named pipe or an endless device in place of a database file
    local file before=""
    begin "database$1-$2"
    # A history beside a side file in the way; none where the database itself is.
    if [ -n "$1" ]; then
        make_history
        before=$(checksum "$(db)")
    fi
    mkdir -p "$TARNWICK_HOME/data"
    file="$(db)$1"
    rm -f "$file"
    odd_file "$2" "$file"
    start_program
    wait_for 30 has_window 'Tarnwick: Typing History Not a File' || fail "no screen naming the file"
    shot "database$1-$2"
    wait_for 15 names_file "$file" || fail "the screen does not name the file"
    ends_within_a_second "${3:-SIGTERM}" 'Tarnwick: Typing History Not a File'
    [ -z "$before" ] || [ "$(checksum "$(db)")" = "$before" ] || fail "the database file changed"
    # Once the file is gone the history opens as it was.
    rm -f "$file"
    start_program
    await_database
    stop_program
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    grep -q '^integrity ok$' "$work/$row/dump.txt" || fail "integrity check failed"
}

row_reset_flag() {  # value: the full-reset flag as a hand-edited settings file holds it
    begin "reset-flag-$1"
    make_history
    local before
    before=$(checksum "$(db)")
    preferences "{\"hasCompletedOnboarding\": true, \"Tarnwick.PendingFullReset\": $1}"
    start_program
    await_database
    stop_program
    [ -s "$(db)" ] || fail "the history was deleted"
    "$road" dump >"$work/$row/dump.txt" 2>/dev/null || fail "dump failed"
    grep -q '^integrity ok$' "$work/$row/dump.txt" || fail "integrity check failed"
    has_crumb pending_full_reset_not_true_ignored || fail "the ignored flag was not logged"
    echo "flag $1: history kept (it was $before before the start)"
}

names=$(dirname "$road")/tarnwick_accessible_names  # built beside the other probes
all=(preferences:pipe "preferences:zero:ctrl+q" database::pipe database:-wal:pipe database::zero
     "database:-shm:pipe:ctrl+q" reset_flag:1 'reset_flag:"yes"' 'reset_flag:"true"')
[ ${#rows[@]} -gt 0 ] || rows=("${all[@]}")
for entry in "${rows[@]}"; do
    IFS=: read -r name first second third <<<"$entry"
    case $name in
        preferences) row_preferences "$first" "$second" ;;
        database) row_database "$first" "$second" "$third" ;;
        reset_flag) row_reset_flag "${entry#reset_flag:}" ;;
    esac
done
echo "all rows passed"
