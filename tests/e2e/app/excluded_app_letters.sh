#!/usr/bin/env bash
# The real program with "bankclient" on its list of excluded apps: nothing
# typed into a window of class "BankClient" (the same program, its letters
# in another case) is stored, as a word, in a keystroke replay or anywhere in
# the database; words typed into a window of another program are.
#   excluded_app_letters.sh <tarnwick> <capture_road> <privacy_window> <wiring_probe>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 probe=$4
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

preferences
# The database is the program's own: made by its first start.
start_program
await_database
stop_program
"$probe" exclude-app bankclient 'Bank Client' 2>"$work/probe.err" || { cat "$work/probe.err"; fail "the exclusion was not stored"; }

# type_into <class> <words>: a window of that class in front, its text field focused.
type_into() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" --title "$1 window" --class "$1" >/dev/null 2>&1 &
    window_pid=$!
    owned "$window_pid"
    wait_for 10 window_of_process || fail "no window of class $1"
    activate_window "$wid" || fail "the $1 window did not become active"
    sleep 1.5
    xdotool type --delay 60 "$2"
    sleep 0.7
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
}
window_of_process() {
    wid=$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ]
}

start_program
await_capture_and_window
wait_for 30 startup_settled || true
type_into BankClient 'zqxbanksecret typed here '
writes_from_here
type_into NotesPad 'ordinary noteskept here '
wait_for 10 written || true
stop_program

"$road" secrets zqx banksecret noteskept >"$work/secrets.txt" 2>"$work/secrets.err" ||
    { cat "$work/secrets.err"; fail "the search failed"; }
cat "$work/secrets.txt"
grep -q '^secret zqx words=0 replays=0 cells=0$' "$work/secrets.txt" || fail "typing in the excluded program was stored"
grep -qE '^secret noteskept words=[1-9]' "$work/secrets.txt" || fail "typing in another program was not stored"
echo "an excluded app is excluded whatever the letter case of its window class"
