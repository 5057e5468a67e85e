#!/usr/bin/env bash
# The real program on a database with ten days of typing: Ctrl+5 opens the
# Trends tab, which shows its four charts (their titles in the accessibility
# tree, the accuracy line on the screen, saved as e2e-trends-tab.png), not the
# empty state; SIGTERM exits 0. Over five days of three bursts the empty WPM
# chart says what it waits for.
#   trends_tab.sh <tarnwick> <trends_probe> <accessible_names> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 shots=$4
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The accuracy line's pixels in a picture of the window, kept as e2e-trends-tab.png.
accuracy_pixels() { "$probe" grab "$shots/e2e-trends-tab.png" | awk '$1 == "accuracy" { print $2 }'; }
accuracy_drawn() { pixels=$(accuracy_pixels); [ "${pixels:-0}" -gt 200 ]; }

mkdir -p "$shots"
preferences
"$probe" seed >/dev/null || fail "the typing could not be stored"

launch
xdotool key --clearmodifiers ctrl+5

wait_for 30 has_name 'Error-Free Streak' || fail "the Trends tab shows no charts: $(tree | head -n 40)"
listing=$(tree)
for title in Accuracy WPM 'Correction Rate'; do
    contains "$listing" $'\t'"$title"'$' || fail "no \"$title\" chart"
done
contains "$listing" 'Start typing to see trends' && fail "the empty state is shown beside the charts"

# The charts come in with an animation: the accuracy line is drawn once it is over.
pixels=
wait_for 10 accuracy_drawn || fail "the accuracy chart is not drawn ($pixels pixels of its colour)"

stop_program

# A fifth day of typing, three bursts a day: no day has a speed of its own
# yet, and the WPM chart says so (the tab kept as e2e-trends-tab-sparse.png).
use_home "$work/sparse"
preferences
"$probe" seed 5 3 >/dev/null || fail "the sparse typing could not be stored"
launch
xdotool key --clearmodifiers ctrl+5
wait_for 30 has_name 'Error-Free Streak' || fail "the Trends tab shows no charts for five days"
wpm_says() { tree --descriptions | cut -f4 | grep -qxF "A day's speed shows from 5 long bursts"; }
wait_for 10 wpm_says || { tree --descriptions | head -n 20; fail "the empty WPM chart does not say why"; }
sleep 1  # the charts' entrance
"$probe" grab "$shots/e2e-trends-tab-sparse.png" >/dev/null || fail "no picture of the sparse Trends tab"
stop_program
echo "the Trends tab shows four charts ($pixels accuracy pixels), and says why a chart without a day's speed is empty; SIGTERM exits 0"
