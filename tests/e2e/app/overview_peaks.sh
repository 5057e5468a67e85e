#!/usr/bin/env bash
# A day of six 20-second bursts at 90 WPM and five short spurts of 40
# characters at 120 WPM: the flow speed (the 90th percentile of 40-character
# bursts) reads 120, past the fastest 20-second burst. The Dashboard's WPM card
# and the share view's WPM and Peak WPM cards are read from the accessibility
# tree: no peak, 7-day peak or best reads below the speed beside it. The share
# view is pictured with and without a compositor, as
# e2e-overview-peaks-share.png and e2e-overview-peaks-share-composited.png,
# and with the peak as its hero beside the WPM card, which names its speed the
# sustained one (e2e-overview-peaks-share-peak-hero.png).
#   overview_peaks.sh <tarnwick> <overview_probe> <accessible_names> <accessible_press> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
shows_name() { contains "$(tree)" -E $'\t'"$1"; }
# The first whole number of the accessible name that begins with "$1".
figure_of() { tree | cut -f3 | sed -n "s/^$1[^0-9]*\([0-9][0-9]*\).*/\1/p" | head -n 1; }

mkdir -p "$shots"
preferences '{"hasCompletedOnboarding": true}'
seeded=$("$probe" fast) || fail "the typing could not be stored"
echo "$seeded"
contains "$seeded" '^flow 120$' || fail "the seeded day's flow speed is not 120: $seeded"

start_program
await_window
wait_for 30 shows_name 'WPM: 120$' || { tree | grep -i wpm || true; fail "the WPM card does not read the flow speed 120"; }

"$press" 'Share overview as image' || fail "no share button in the toolbar"
wait_for 30 shows_name 'Copy Image$' || fail "share mode shows no copy button"
sleep 1  # the cards' entrance
tree >"$work/share.txt"
wait_for 10 still_picture "$shots/e2e-overview-peaks-share.png" "$probe" grab ||
    echo "note: the share view was still moving in its picture"
contains "$(cut -f3 "$work/share.txt")" -x 'Peak WPM' || fail "the share view shows no Peak WPM card"
read -r week best <<<"$(cut -f3 "$work/share.txt" | sed -n 's/^7d peak \([0-9]*\), Best \([0-9]*\)$/\1 \2/p' | head -n 1)"
[ -n "${week:-}" ] && [ -n "${best:-}" ] || fail "the Peak WPM card shows no 7-day peak and best"
[ "$week" -ge 120 ] && [ "$best" -ge 120 ] || fail "beside a speed of 120 the 7-day peak reads $week and the best $best"
# Each speed says which it is: the WPM card the sustained speed, the peak the
# fastest burst, with the peak made the hero.
"$press" 'Make Peak WPM the hero card' || fail "no hero button on the Peak WPM card"
wait_for 10 shows_name 'sustained speed$' || { tree | cut -f3 | grep -iE 'speed|burst' || true; fail "the WPM card does not say which speed it shows"; }
sleep 1  # the hero's entrance
"$probe" grab "$shots/e2e-overview-peaks-share-peak-hero.png" >/dev/null || fail "no picture of the peak as hero"
start_compositor
"$probe" grab "$shots/e2e-overview-peaks-share-composited.png" >/dev/null || fail "no composited picture"
stop_compositor
stop_program
echo "beside the flow speed of 120 (the fastest long burst 90) the share view reads 7d peak $week and Best $best"
