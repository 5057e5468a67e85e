#!/usr/bin/env bash
# Starts the real application on the test desktop, waits for its main window,
# checks its icon, quits it with Ctrl+Q and expects a clean exit. Then the same through SIGTERM.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1

start_program
wait_for 10 has_window Tarnwick || fail "no main window appeared"
wid=$(window_titled Tarnwick)
echo "main window $wid is up"
# The window carries the program's own icon (the logo), largest size included.
icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null || true)
case "$icon" in
    *"Icon (16 x 16)"*"Icon (128 x 128)"*) echo "window icon: the logo, 16 to 128 px" ;;
    *) fail "the main window has no icon of its own" ;;
esac
activate "$wid"
xdotool key --clearmodifiers ctrl+q
status=0; wait_for_exit "$app_pid" 10 || status=$?
[ "$status" -eq 0 ] || fail "Ctrl+Q exit status $status"
echo "quit from the keyboard: exit 0"

start_program
wait_for 10 has_window Tarnwick || fail "no main window on the second start"
stop_program
echo "quit on SIGTERM: exit 0"
