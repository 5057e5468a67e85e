#!/usr/bin/env bash
# The real program's first launch on a year of typing made outside it (200
# graded words on each of the 365 days before today, one in 25 corrected,
# nothing typed today, no overview stored): Today's Words card shows "Yesterday
# 200, Daily avg 200" beside its 0 from the first frame on, not "--"; All Time's
# word accuracy reads "Avg 96.0%" from its first figure to the one the full
# build publishes after it (the daily rows say 95 %: a start-up figure of their
# own would show first and change). Pictures at the window's size without and
# with a compositor (e2e-overview-first-launch*.png); SIGTERM exits 0.
#   overview_first_launch.sh <tarnwick> <overview_probe> <accessible_names> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 shots=$4
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
shows_name() { contains "$(tree)" -E $'\t'"$1"; }
# word_accuracy_avg: the "Avg" of the word accuracy card's detail row, or nothing.
word_accuracy_avg() { tree | awk -F'\t' '$3 ~ /^Avg [0-9.]+%, Keystroke / { split($3, v, /[ ,]/); print v[2]; exit }'; }
# full_build_published: the start-up build published its figures, or a later
# refresh read the projection it wrote and published all four ranges first
# (on a loaded machine the build's own, older result is then dropped).
full_build_published() {
    has_crumb 'overview_wpm_status_source_projection_refresh' && return 0
    awk '/overview_primary_path_reason_path_projection/ { read = 1; next }
         read && /overview_wpm_status_reason_refreshedranges.*ranges=today.week.month.all_time/ { found = 1 }
         END { exit !found }' "$crumbs" 2>/dev/null
}

mkdir -p "$shots"
preferences
stored=$("$probe" unprojected 200) || fail "the year of typing could not be stored"
contains "$stored" '^words 73000$' || fail "the stored year is not 73,000 words: $stored"

start_program
await_window
wait_for 30 shows_name 'Words typed: 0$' || { tree | grep -i 'words' | head || true; fail "Today shows no empty words card"; }
contains "$(tree)" -F $'\t''Yesterday 200, Daily avg 200' ||
    { tree | grep -i 'yesterday' || true; fail "Today's words card does not show yesterday's 200 words"; }
activate "$wid"
# The figures count up to their values: the picture waits for its end.
wait_for 10 still_picture "$shots/e2e-overview-first-launch.png" "$probe" grab ||
    echo "note: the figures were still counting in the picture of Today"
[ -s "$shots/e2e-overview-first-launch.png" ] || fail "no picture of Today"

# All Time from its first figure on.
xdotool key --clearmodifiers ctrl+alt+4
first=""
for _ in $(seq 1 100); do
    first=$(word_accuracy_avg)
    [ -n "$first" ] && break
    sleep 0.1
done
[ "$first" = "96.0%" ] || fail "All Time's word accuracy first reads Avg '$first', not 96.0%"
# The full build's figures, once its refresh has published them.
wait_for 60 full_build_published || fail "the full build never published"
sleep 1
later=$(word_accuracy_avg)
[ "$later" = "$first" ] || fail "All Time's word accuracy went from $first to $later"
xdotool key --clearmodifiers ctrl+alt+1
wait_for 10 shows_name 'Yesterday 200, Daily avg 200$' ||
    { tree | grep -i 'yesterday' || true; fail "Today's words card lost yesterday's 200 words after the full build"; }
xdotool key --clearmodifiers ctrl+alt+4
sleep 0.5
echo "All Time's word accuracy read Avg $first at its first figure and after the full build"
start_compositor
wait_for 10 still_picture "$shots/e2e-overview-first-launch-all-time-composited.png" "$probe" grab ||
    echo "note: the figures were still counting in the composited picture of All Time"
[ -s "$shots/e2e-overview-first-launch-all-time-composited.png" ] || fail "no composited picture of All Time"
stop_compositor
stop_program
echo "Today shows yesterday's words before any typing; All Time's word accuracy holds one figure; SIGTERM exits 0"
