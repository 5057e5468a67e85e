#!/usr/bin/env bash
# The tray item on a desktop with a tray host (trayer): the icon appears;
# closing the window leaves the program running and recording; a click opens
# the popup, whose "Open Tarnwick" brings the window back; a tray host that
# goes away while the window is closed brings the window back on its own;
# without a tray host closing the window quits; "Quit Tarnwick" exits cleanly.
# With "showInDock" off the window stays off the taskbar while the item exists.
#   app_tray.sh <tarnwick> <capture_road> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

# The main window: the program's visible window that is larger than a tray icon.
main_window_id() {
    local id
    for id in $(xdotool search --onlyvisible --class '^tarnwick$' 2>/dev/null); do
        [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" -gt 400 ] && { echo "$id"; return 0; }
    done
    return 1
}
main_window_shown() { main_window_id >/dev/null; }
skips_taskbar() { contains "$(xprop -id "$(main_window_id)" _NET_WM_STATE)" _NET_WM_STATE_SKIP_TASKBAR; }
on_taskbar() { main_window_id >/dev/null && ! skips_taskbar; }
main_window_hidden() { ! main_window_id >/dev/null; }

# Alt+F4 to the focused main window; sent with --window it would leave the
# window manager's keyboard grab stuck and later typing unseen. The key goes
# only once the window manager reports the window active: on a loaded desktop
# an activation can be lost while it is still taking the window in, and the key
# would close the test window instead.
close_main_window() {
    local id
    id=$(main_window_id) || fail "no main window to close"
    activate_window "$id" || fail "the main window could not be made active to close it"
    xdotool key alt+F4
}

# Closes the main window and waits until it is hidden. A busy window manager
# can drop an Alt+F4 that arrives while it is still taking in the activation
# (the window shows as active, yet nothing is closed); a user presses it
# again, and so does this, twice at most, each time only while the window is
# still shown.
close_until_hidden() {
    local try
    for try in 1 2 3; do
        main_window_hidden && return 0
        [ "$try" = 1 ] || echo "Alt+F4 was not acted on in 10 s; pressing it again"
        close_main_window
        wait_for 10 main_window_hidden && return 0
    done
    return 1
}

# Clicks the popup's row whose middle lies $1 pixels above its bottom edge
# (the popup is not on the accessibility bus, so its rows cannot be found by name).
click_popup_row() {
    local id x y h
    for id in $(xdotool search --onlyvisible --class '^tarnwick$' 2>/dev/null); do
        contains "$(xwininfo -id "$id")" 'Width: 280$' || continue
        x=$(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {print $4}')
        y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y:/ {print $4}')
        h=$(xwininfo -id "$id" | awk '/Height:/ {print $2}')
        xdotool mousemove --sync $((x + 100)) $((y + h - $1)) click 1
        return 0
    done
    return 1
}
# Rows without an update: Open Tarnwick, the capture row, a line, Quit Tarnwick.
readonly open_row=97 quit_row=22

launch() {
    start_program
    await_database 10
    wait_for 30 crumbs_above tap_created_successfully "$e2e_taps_before" || true
    wait_for 10 main_window_shown || fail "the window did not appear"
}

preferences '{"hasCompletedOnboarding": true, "showInDock": false}'
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_test_window

start_trayer
launch
wait_for 10 prints_something tray_icon_geometry || fail "the tray icon did not appear"
echo "the icon is in the tray"
wait_for 10 skips_taskbar || fail "with showInDock off the window is on the taskbar"

close_until_hidden ||
    fail "closing the window did not hide it (active window: $(xdotool getactivewindow getwindowname 2>/dev/null))"
sleep 1  # a program that quits on the close is gone within a second
program_running || fail "closing the window quit although a tray item exists"
echo "closing the window keeps the program running"

# The test window's field: the focus moves there and back (the accessibility
# bus reports a field once the focus moves), then a warm-up line and the
# words. With the program's window closed nothing shows what capture makes of
# them: no chip, and no store of the window refreshes. Each step gets the time
# it takes on a busy desktop.
activate "$test_wid"
xdotool key --delay 150 Tab
sleep 1  # the move into the password field taken in
xdotool key --delay 150 Tab
sleep 3  # the move back, and capture confirming the text field
xdotool type --delay 110 'warm up first '
sleep 2  # the warm-up's words written
xdotool type --delay 110 'quiet trays record jumping words '
sleep 2  # the words written before the focus goes to the tray

click_tray_icon
wait_for 10 popup_shown || fail "a click on the icon opened no popup"
echo "a click opens the popup"
sleep 0.5
click_popup_row $open_row || fail "no popup to press Open Tarnwick in"
wait_for 10 main_window_shown || fail "Open Tarnwick did not bring the window back"
wait_for 10 skips_taskbar || fail "the window came back onto the taskbar"
echo "Open Tarnwick brings the window back, still off the taskbar"

close_until_hidden || fail "closing the window again did not hide it"
kill "$trayer_pid"
wait_for 10 main_window_shown || fail "the window stayed closed after the tray went away"
wait_for 10 on_taskbar || fail "without a tray the window stays off the taskbar"
echo "a tray host that goes away brings the window back, onto the taskbar"

close_main_window
status=0; wait_for_exit "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "closing the window without a tray: exit status $status"
grep -q '"didExitCleanly":true' "$TARNWICK_HOME/state/Diagnostics/session-state.json" || fail "no clean exit recorded"
echo "without a tray host closing the window quits"

"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
for word in quiet trays record jumping; do
    grep -qE "^word final=$word " "$work/dump.txt" || { grep '^word' "$work/dump.txt"; fail "word '$word' not stored"; }
done
echo "typing was recorded while the window was closed"

start_trayer
launch
wait_for 10 prints_something tray_icon_geometry || fail "the tray icon did not appear on the second launch"
click_tray_icon
wait_for 10 popup_shown || fail "a click on the icon opened no popup (second launch)"
sleep 0.5
click_popup_row $quit_row || fail "no popup to press Quit Tarnwick in"
status=0; wait_for_exit "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "Quit Tarnwick: exit status $status"
grep -q '"didExitCleanly":true' "$TARNWICK_HOME/state/Diagnostics/session-state.json" || fail "no clean exit after Quit Tarnwick"
echo "Quit Tarnwick exits cleanly"
