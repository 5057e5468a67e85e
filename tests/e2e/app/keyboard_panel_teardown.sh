#!/usr/bin/env bash
# The Keyboard tab going away under its open diagnosis panel, on the real
# program: select E, rest the pointer on its accuracy figure until the
# diagnosis shows, press Ctrl+4 (the tab is torn down under the pointer), then
# activate another program's window. The program lives on, the panel is gone
# with its tab and no window of the program but the main one is mapped; the
# sequence runs ROUNDS times (default 5). The diagnosis also goes with the
# tab on Ctrl+6 and a click, and when another window becomes active while the
# pointer rests on the figure; then SIGTERM exits 0.
#   keyboard_panel_teardown.sh <tarnwick> <keyboard_probe> <accessible_names> <floating_window> [rounds]
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 other=$4 rounds=${5:-5}
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
alive() { program_running; }
# shows_while_alive <pattern>: the accessibility tree has it; a program that
# died meanwhile ends the script.
shows_while_alive() {
    contains "$(tree)" -- "$1" && return 0
    alive || fail "round ${round:-0}: the program died (waiting for: $1)"
    return 1
}
# The program's mapped windows other than its main window: the windows that
# carry its process id, the window manager's clients and the panels it leaves
# alone.
other_mapped() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        [ "$w" -eq "$wid" ] || echo "$w"
    done
    return 0
}

setxkbmap us 2>/dev/null || true
preferences
"$probe" seed >/dev/null || fail "the key statistics could not be stored"

"$other" --other-window >/dev/null 2>&1 &
owned $!
start_program
await_window
wait_for 30 has_window 'Tarnwick other program' || fail "the other program's window did not appear"
owid=$(window_titled 'Tarnwick other program')
# The other window sits beside the program's, so the pointer never rests on it.
xdotool windowmove "$owid" 1000 600 2>/dev/null || true

# Ctrl+3, select E and rest on its accuracy figure until its diagnosis shows
# in a window of its own.
open_diagnosis() {
    activate "$wid"
    xdotool key --clearmodifiers ctrl+3
    wait_for 30 shows_while_alive $'\tKeyboard heat map$' || fail "round $round: the Keyboard tab shows no heat map"
    found=0
    for _ in $(seq 1 10); do
        xdotool key e
        wait_for 3 shows_while_alive '12 slips / 120' && { found=1; break; }
    done
    [ $found -eq 1 ] || fail "round $round: pressing e shows no details of the E key"
    read -r x y w h <<<"$(tree --extents | awk -F'\t' '$2 == "push button" && $3 == "Accuracy" { print $4; exit }')"
    [ -n "${h:-}" ] || fail "round $round: the accuracy figure has no place on the screen"
    # Rest on the figure: the panel opens after the pointer has stayed a moment.
    xdotool mousemove $((x + w / 2 - 3)) $((y + h / 2))
    sleep 0.1
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    wait_for 10 shows_while_alive $'\tDiagnosis of e$' || fail "round $round: resting on the accuracy figure shows no diagnosis"
    wait_for 2 prints_something other_mapped || fail "round $round: no panel window is mapped while the diagnosis shows"
}

for round in $(seq 1 "$rounds"); do
    open_diagnosis
    xdotool key --clearmodifiers ctrl+4
    sleep 0.5
    alive || fail "round $round: the program died on leaving the Keyboard tab"
    activate "$owid"
    sleep 0.8
    alive || fail "round $round: the program died when another window became active"
    [ -z "$(other_mapped)" ] || fail "round $round: a panel window outlived the Keyboard tab ($(other_mapped | tr '\n' ' '))"
    xdotool mousemove 1100 700
done

# The panel goes with its tab for the Training tab too, and with its window's
# activation while the pointer still rests on the figure.
round=training
open_diagnosis
xdotool key --clearmodifiers ctrl+6
sleep 0.5
xdotool mousemove 700 400 click 1
sleep 0.5
[ -z "$(other_mapped)" ] || fail "the diagnosis outlived the Keyboard tab on the Training tab"
round=deactivation
open_diagnosis
activate "$owid"
sleep 0.8
alive || fail "the program died when another window became active under its diagnosis"
[ -z "$(other_mapped)" ] || fail "the diagnosis stayed when another window became active"
xdotool mousemove 1100 700

alive || fail "the program died"
stop_program
echo "the Keyboard tab went away under its diagnosis panel $rounds times, and the panel went with Ctrl+6 and with another window's activation: no crash, no panel left, SIGTERM exits 0"
