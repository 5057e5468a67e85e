#!/usr/bin/env bash
# The dashboard the window opens with starts the Up Next plan: on a database
# with an open curriculum session (a classic drill of "k" first), Ctrl+T,
# pressed as soon as the card shows, opens the drill of "k". A second start on
# the same data: a click on "Start Training" opens it too. SIGTERM exits 0.
#   shortcuts_first_dashboard.sh <tarnwick> <drill_probe> <accessible_names> <window_shot> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 shot=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'xdotool keyup ctrl'

# Every word of the drill's text holds the planned key.
drill_of_k() {
    local text word
    text=$(drill_text)
    [ -n "$text" ] || return 1
    for word in $text; do [[ $word == *k* ]] || return 1; done
}

setxkbmap us
mkdir -p "$shots"
preferences "$past_baseline"
"$probe" seed >/dev/null || fail "the database could not be seeded"
cp -a "$TARNWICK_HOME" "$work/seeded"

launch
wait_for 30 shows 'Up Next, 3 drills' || fail "the first dashboard shows no Up Next plan of three drills"
xdotool key --clearmodifiers ctrl+t
wait_for 10 drill_shown || fail "Ctrl+T on the first dashboard opened no drill"
drill_of_k || fail "Ctrl+T opened '$(drill_text)', not the planned drill of k"
picture "$wid" "$shots/e2e-shortcuts-first-dashboard-drill.png"
echo "Ctrl+T on the first dashboard opened the planned drill of k"
stop_program

# The same data again, and the card's button clicked.
rm -rf "$TARNWICK_HOME"
cp -a "$work/seeded" "$TARNWICK_HOME"
launch
wait_for 30 shows 'Up Next, 3 drills' || fail "the second start shows no Up Next plan of three drills"
read -r x y w h <<<"$(extents 'push button' 'Start Training')"
[ -n "${h:-}" ] || fail "no Start Training button on the Up Next card"
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
wait_for 10 drill_shown || fail "Start Training on the first dashboard opened no drill"
drill_of_k || fail "Start Training opened '$(drill_text)', not the planned drill of k"
echo "Start Training on the first dashboard opened the planned drill of k"
stop_program
