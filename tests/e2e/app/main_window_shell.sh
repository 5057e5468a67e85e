#!/usr/bin/env bash
# The main window's shell on a real X server with a window manager, driven
# with xdotool: Ctrl+3 with a text field focused selects the Keyboard tab and
# types nothing; holding Ctrl shows the sidebar's digit badges; a resize
# request leaves the content at 800 × 500. Then the real program, with
# onboarding complete: its window opens on the dashboard, Ctrl+3 switches the
# toolbar title to "Keyboard", and it cannot be resized.
#   main_window_shell.sh <shell_window> <tarnwick> <accessible_names>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
shell_window=$1
app=$2
names=$3
out=$work/out.txt
at_exit 'xdotool keyup ctrl'
failure_details() { echo "--- window output ---"; cat "$out" 2>/dev/null; }
await() {  # <extended regex> [seconds]
    wait_for "${2:-10}" grep -qE -- "$1" "$out" || fail "no line matching: $1"
}
# size <window id>: the window's client size as WxH
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
# resize_refused <window id> <size before>: a resize request leaves the size as it was.
resize_refused() {
    xdotool windowsize "$1" 1200 900
    # A window manager answers a resize request at once: a second without
    # a change is a refusal.
    sleep 1
    after=$(size "$1")
    [ "$2" = "$after" ]
}

"$shell_window" >"$out" 2>"$work/err" &
owned $!
await '^ready$'
wait_for 15 has_window 'Tarnwick shell test' || fail "the shell window did not appear"
wid=$(window_titled 'Tarnwick shell test')
activate "$wid"
sleep 0.3

xdotool key --clearmodifiers ctrl+3
await '^tab keyboard$'
sleep 0.3
grep -q '^field' "$out" && fail "Ctrl+3 typed into the focused text field"
echo "Ctrl+3 in a text field: the Keyboard tab, nothing typed"
xdotool type --delay 20 ab
await '^field ab$'
echo "plain typing still reaches the field"

xdotool keydown ctrl
await '^badges on$'
xdotool keyup ctrl
await '^badges off$'
echo "holding Ctrl shows the digit badges; releasing hides them"

before=$(size "$wid")
resize_refused "$wid" "$before" || fail "the window was resized from $before to $after"
contents=$(grep -E '^content ' "$out" || true)
[ -n "$contents" ] && contains "$contents" -v '^content 800x500$' && fail "the content left 800x500: $(grep -E '^content ' "$out" | tail -n 1)"
echo "a resize request leaves the window at $after and the content at 800x500"

# The real program.
preferences
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_program
wait_for 15 has_window Tarnwick || fail "the program's window did not appear"
app_wid=$(window_titled Tarnwick)
title_is() { has_name "label"$'\t'"$1"; }  # the toolbar's title label reads it
wait_for 20 title_is Dashboard || fail "the program's toolbar does not read Dashboard; names: $(tree | head -n 30)"
activate "$app_wid"
sleep 0.3
xdotool key --clearmodifiers ctrl+3
wait_for 10 title_is Keyboard || fail "Ctrl+3 did not switch the program to the Keyboard tab"
echo "the program opens on the dashboard and Ctrl+3 selects Keyboard"
before=$(size "$app_wid")
resize_refused "$app_wid" "$before" || fail "the program's window was resized from $before to $after"
echo "the program's window keeps $after"
stop_program "the program's SIGTERM"
