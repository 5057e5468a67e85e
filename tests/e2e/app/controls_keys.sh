#!/usr/bin/env bash
# Real X key events through the Ctrl monitor and the segmented picker: holding
# Ctrl shows the badges, Ctrl+Alt+2 selects the second segment, Ctrl+Alt+5 on
# four segments does nothing, and ordinary typing still reaches the field.
set -euo pipefail
window_program=$1
out=$(mktemp)
trap 'rm -f "$out"; kill "$pid" 2>/dev/null || true' EXIT

"$window_program" >"$out" & pid=$!
for _ in $(seq 1 100); do grep -q '^ready' "$out" && break; sleep 0.1; done
wid=
for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name '^Controls test window$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "FAIL: no test window"; exit 1; }
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3

expect_line() {  # text -> waits up to 3 s for the line
    for _ in $(seq 1 30); do grep -qx "$1" "$out" && return 0; sleep 0.1; done
    echo "FAIL: expected \"$1\"; got:"; cat "$out"; exit 1
}

xdotool keydown ctrl
expect_line "badges on"
xdotool key alt+2
expect_line "selected 2"
xdotool key alt+5
xdotool keyup ctrl
expect_line "badges off"
sleep 0.3
if grep -q '^selected [^2]' "$out"; then echo "FAIL: Ctrl+Alt+5 changed the selection"; cat "$out"; exit 1; fi
xdotool type --delay 20 "abc"
expect_line "text abc"
echo "ok: Ctrl shows the badges, Ctrl+Alt+2 selects, Ctrl+Alt+5 does nothing"
