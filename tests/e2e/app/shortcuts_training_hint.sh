#!/usr/bin/env bash
# The Training tab of the real program over an open curriculum session: its
# target card's drill button carries no badge until Ctrl is held, then the
# "⏎" badge of its Return key at the button's top-right corner (teal pixels on
# screen; the window kept as e2e-training-return-hint.png), gone again once
# Ctrl is released. Return then starts the card's drill. SIGTERM exits 0.
#   shortcuts_training_hint.sh <tarnwick> <drill_probe> <accessible_names> <teal_pixels> <window_shot>
#                              <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 teal=$4 shot=$5 shots=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'xdotool keyup ctrl'

# The teal at the top-right corner of the card's drill button, where its badge goes.
corner_teal() { teal_in $((x + w - 20)) $((y - 8)) 28 22 "$@"; }
hint_hidden() { [ "$(corner_teal)" -eq 0 ]; }
hint_shown() { [ "$(corner_teal)" -gt 10 ]; }

setxkbmap us
mkdir -p "$shots"
preferences "$past_baseline"
"$probe" seed >/dev/null || fail "the database could not be seeded"

launch
xdotool key --clearmodifiers ctrl+6
wait_for 30 shows 'Training: 3 focus targets, first k' || fail "the Training tab shows no focus targets"
wait_for 10 shows 'Drill k' || fail "the target card has no drill button"
read -r x y w h <<<"$(extents 'push button' 'Drill k')"
[ -n "${h:-}" ] || fail "the drill button has no place on the screen"

hint_hidden || fail "the drill button carries a badge before Ctrl is held"
xdotool keydown ctrl
wait_for 5 hint_shown || fail "holding Ctrl shows no badge on the drill button ($(corner_teal) teal pixels)"
sleep 0.3  # past the badge's fade
picture "$wid" "$shots/e2e-training-return-hint.png"
xdotool keyup ctrl
wait_for 5 hint_hidden || fail "releasing Ctrl leaves the drill button's badge on"
echo "holding Ctrl shows the drill button's Return badge, releasing it hides it"

xdotool key Return
wait_for 10 drill_shown || fail "Return on the Training tab opened no drill"
text=$(drill_text)
for word in $text; do [[ $word == *k* ]] || fail "Return opened '$text', not the drill of k"; done
echo "Return on the Training tab opened the card's drill"
stop_program
