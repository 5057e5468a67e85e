#!/usr/bin/env bash
# Real X key events through the Ctrl monitor and the segmented picker: holding
# Ctrl shows the badges, Ctrl+Alt+2 selects the second segment, Ctrl+Alt+5 on
# four segments does nothing, and ordinary typing still reaches the field.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
window_program=$1
out=$work/out.txt
at_exit 'xdotool keyup ctrl'
failure_details() { echo "--- window output ---"; cat "$out"; }
has_line() { grep -qx -- "$1" "$out"; }
expect_line() {  # text -> waits up to 3 s for the line
    wait_for 3 has_line "$1" || fail "expected \"$1\""
}

"$window_program" >"$out" &
owned $!
wait_for 10 grep -q '^ready' "$out" || true
wait_for 10 has_window 'Controls test window' || fail "no test window"
activate "$(window_titled 'Controls test window')"
sleep 0.3

xdotool keydown ctrl
expect_line "badges on"
xdotool key alt+2
expect_line "selected 2"
xdotool key alt+5
xdotool keyup ctrl
expect_line "badges off"
sleep 0.3
grep -q '^selected [^2]' "$out" && fail "Ctrl+Alt+5 changed the selection"
xdotool type --delay 20 "abc"
expect_line "text abc"
echo "ok: Ctrl shows the badges, Ctrl+Alt+2 selects, Ctrl+Alt+5 does nothing"
