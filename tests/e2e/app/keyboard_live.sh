#!/usr/bin/env bash
# The real program records typing in another window while its Keyboard tab is
# open: E, selected after a few presses, is shown locked with them; typing on
# until E passes 20 presses unlocks it in the open tab within 2 s of the last
# word, with no action in the tab (read through the accessibility tree, the
# window saved as e2e-keyboard-live.png). No key statistics reach the config
# folder; SIGTERM exits 0.
#   keyboard_live.sh <tarnwick> <keyboard_probe> <accessible_names> <test_window> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 window=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
has_text() { contains "$(tree)" -- "$1"; }
presses_of_selection() {  # the M of "N slips / M" in the key details, or 0
    local presses
    presses=$(tree | sed -n 's/.*\t[0-9]* slips \/ \([0-9]*\)$/\1/p' | head -n 1)
    echo "${presses:-0}"
}
presses_reach() { [ "$(presses_of_selection)" -ge "$1" ]; }

setxkbmap us 2>/dev/null || true
mkdir -p "$shots"
preferences
start_test_window
typing=$test_wid

start_program
await_capture_and_window
tarnwick=$wid
activate "$tarnwick"
xdotool key --clearmodifiers ctrl+3
wait_for 30 has_text $'\tKeyboard heat map$' || fail "the Keyboard tab shows no heat map"

# A first few presses of e in the test window (five in "we see here").
focus_text_field "$typing"
xdotool type --delay 110 'warm up first '
xdotool type --delay 110 'we see here '

# E has figures now: pressing e in the tab selects it, still locked.
activate "$tarnwick"
xdotool key e
wait_for 30 has_text ' slips / ' || { tree | tail -n 40; fail "pressing e shows no figures of the typed E"; }
wait_for 10 presses_reach 5 || true
first=$(presses_of_selection)
[ "$first" -gt 0 ] && [ "$first" -lt 20 ] || fail "E has $first presses after the first words"
has_name 'Locked' || fail "E is not locked with $first presses"

# Typing on in the other window while the tab stays open.
activate "$typing"
xdotool type --delay 110 'the eager bee sees eleven green trees here and there between '
last=$(date +%s%N)
presses=0
while :; do
    presses=$(presses_of_selection)
    [ "$presses" -ge 20 ] && break
    [ $(( ($(date +%s%N) - last) / 1000000 )) -gt 2000 ] && break
    sleep 0.1
done
shown_ms=$(( ($(date +%s%N) - last) / 1000000 ))
[ "$presses" -ge 20 ] || { tree | tail -n 40; fail "the open tab shows E with $presses presses 2 s after typing"; }
has_name 'Locked' && fail "E stays locked with $presses presses"
"$probe" grab "$shots/e2e-keyboard-live.png" >/dev/null || fail "no picture of the tab"

if grep -rqs -e 'key_char' -e 'keyboard_startup' -e 'total_presses' "$TARNWICK_HOME/config"; then
    fail "key statistics were written to the config folder"
fi

stop_program
echo "E went from $first to $presses presses in the open Keyboard tab ${shown_ms} ms after the last word; SIGTERM exits 0"
