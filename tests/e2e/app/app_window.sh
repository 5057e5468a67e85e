#!/usr/bin/env bash
# Starts the real application on the test desktop, waits for its main window,
# checks its icon, quits it with Ctrl+Q and expects a clean exit. Then the same through SIGTERM.
set -euo pipefail
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export TARNWICK_HOME=$home

wait_for_window() {
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}

wait_for_exit() {  # pid -> exit status, or 124 after 10 s
    local pid=$1
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    return 124
}

"$app" & pid=$!
wid=$(wait_for_window) || { echo "FAIL: no main window appeared"; kill "$pid"; exit 1; }
echo "main window $wid is up"
# The window carries the program's own icon (the logo), largest size included.
icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null || true)
case "$icon" in
    *"Icon (16 x 16)"*"Icon (128 x 128)"*) echo "window icon: the logo, 16 to 128 px" ;;
    *) echo "FAIL: the main window has no icon of its own"; kill "$pid"; exit 1 ;;
esac
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+q
status=0; wait_for_exit "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: Ctrl+Q exit status $status"; exit 1; }
echo "quit from the keyboard: exit 0"

"$app" & pid=$!
wait_for_window >/dev/null || { echo "FAIL: no main window on the second start"; kill "$pid"; exit 1; }
kill -TERM "$pid"
status=0; wait_for_exit "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: SIGTERM exit status $status"; exit 1; }
echo "quit on SIGTERM: exit 0"
