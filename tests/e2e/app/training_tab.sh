#!/usr/bin/env bash
# The real program on a new database: Ctrl+6 opens the Training tab, which
# first loads and then shows the baseline card at day 0 (its gist in the
# accessibility tree); SIGTERM exits 0. Then, past the baseline and with six
# missed key pairs stored, the tab lists them on its watchlist; with 16
# minutes of drills today it shows the practice toast once and remembers the day;
# the toast stands clear of the cleared card's buttons.
# With a start-up cache stored for the layout, the next launch ends on the
# refreshed lists and stores those back in the encrypted database (never in
# preferences.json, never in the clear), under its own layout only. After
# `setxkbmap de` the shown tab drops the US session and lists for the German
# ones, which are then cached under the German layout. Pictures of the
# window: the baseline, whose rail's skeleton rows shimmer (two pictures of
# the rail differ), the watchlist with a rail row under the pointer (with
# and without a compositor), the German lists.
#   training_tab.sh <tarnwick> <accessible_names> <training_probe> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 probe=$3 shot=$4 pictures=$5
mkdir -p "$pictures"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'setxkbmap us'

preferences

open_training() {
    launch
    xdotool key --clearmodifiers ctrl+6
}
# Puts the pointer on the middle of the named control.
point_at() {
    local where
    where=$(tree --extents | awk -F'\t' -v name="$1" '$3 == name && $4 != "0 0 0 0" && !found { print $4; found = 1 }')
    [ -n "$where" ] && [ "$where" != none ] || return 1
    read -r x y w h <<<"$where"
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
}
# where_is <role> <name>: "x y w h" of the laid-out control; fails without one.
where_is() {
    local where
    where=$(extents "$1" "$2")
    [ -n "$where" ] && [ "$where" != none ] && echo "$where"
}
# overlaps "<x y w h>" "<x y w h>": the two rectangles share pixels.
overlaps() {
    local ax ay aw ah bx by bw bh
    read -r ax ay aw ah <<<"$1"
    read -r bx by bw bh <<<"$2"
    [ "$ax" -lt $((bx + bw)) ] && [ "$bx" -lt $((ax + aw)) ] && [ "$ay" -lt $((by + bh)) ] && [ "$by" -lt $((ay + ah)) ]
}
# The first line of the accessibility tree matching the pattern.
line_matching() { tree | grep -E "$1" | head -n 1 || true; }
# Waits for a line of the accessibility tree matching the pattern; prints it.
await() {
    wait_for 30 prints_something line_matching "$1" || return 1
    line_matching "$1"
}
training_lines() { tree | grep -i training || true; }

open_training
await $'\tTraining: Collecting baseline, Day 0 of 5$' >/dev/null ||
    { training_lines; fail "the Training tab shows no baseline card"; }
# A screen reader reads the baseline card part by part; its hint is no button.
await $'\tlabel\t0 days collected, 5 days remaining$' >/dev/null || fail "the baseline's progress is not in the accessibility tree"
listing=$(tree)
contains "$listing" $'\tlabel\tKeep typing normally$' || fail "the baseline's hint is not in the accessibility tree"
! contains "$listing" $'\tpush button\tKeep typing normally$' || fail "the baseline's hint is offered as a button"
# The card's entrance, before its picture: a fixed wait, as the rail's
# shimmer below never lets the window come to rest.
sleep 1
picture "$wid" "$pictures/training-tab-e2e-baseline.png"
# The rail's waiting slots shimmer without pause: two pictures of the rail
# 0.7 s apart differ (with and without a compositor).
rail_pictures_differ() {
    local where x y
    where=$(extents label 'Focus targets')
    [ -n "$where" ] && [ "$where" != none ] || fail "the rail's section has no place on the screen"
    read -r x y _ _ <<<"$where"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    "$shot" "$wid" "$work/rail-a.png" $((x - X)) $((y - Y)) 180 160 >/dev/null || fail "no picture of the rail"
    sleep 0.7  # under a third of the 2.4 s sweep
    "$shot" "$wid" "$work/rail-b.png" $((x - X)) $((y - Y)) 180 160 >/dev/null || fail "no picture of the rail"
    ! cmp -s "$work/rail-a.png" "$work/rail-b.png"
}
rail_pictures_differ || fail "the baseline rail's skeleton rows stand still"
cp "$work/rail-a.png" "$pictures/training-tab-e2e-baseline-rail.png"
start_compositor
rail_pictures_differ || fail "the baseline rail's skeleton rows stand still under a compositor"
screen_picture "$pictures/training-tab-e2e-baseline-composited.png"
stop_compositor
stop_program

"$probe" seed >/dev/null || fail "the key pairs could not be stored"
preferences "$past_baseline"
open_training
watch=$(await $'\tTraining: .*, [0-9]+ on the watchlist$') ||
    { training_lines; fail "the Training tab shows no watchlist"; }
# Every rail row is a named button of the accessibility tree, as is the cleared row.
listing=$(tree)
rows=$(grep -c $'\tpush button\tWatchlist .*% miss$' <<<"$listing" || true)
[ "$rows" -ge 1 ] || { grep -i 'button' <<<"$listing" || true; fail "the rail's rows are not in the accessibility tree"; }
contains "$listing" $'\tpush button\tBack to cleared focus overview$' || fail "the cleared row is not in the accessibility tree"
row=$(grep -oE $'\tpush button\tWatchlist .*% miss$' <<<"$listing" | sed -n 2p | cut -f3 || true)
point_at "$row" || fail "the rail row \"$row\" has no place on the screen"
sleep 0.5
picture "$wid" "$pictures/training-tab-e2e-watchlist-hover.png"
start_compositor
screen_picture "$pictures/training-tab-e2e-watchlist-hover-composited.png"
stop_compositor
xdotool mousemove 0 0
await 'Nice work! 15 min of focused practice today' >/dev/null || fail "no practice toast after 16 minutes of drills"
# The toast rises above the cleared card's buttons instead of covering them.
point_at 'Back to cleared focus overview' || fail "the cleared row has no place on the screen"
xdotool click 1
xdotool mousemove 0 0
wait_for 10 where_is 'push button' 'Drill watchlist' || fail "the cleared card shows no Drill watchlist button"
sleep 0.5  # the toast's move above the buttons
toast=$(tree --extents | awk -F'\t' '$3 ~ /^Nice work! 15 min/ && $4 != "0 0 0 0" && $4 != "none" { print $4; exit }')
[ -n "$toast" ] || fail "the practice toast left before the cleared card showed"
! overlaps "$toast" "$(where_is 'push button' 'Drill watchlist')" || fail "the practice toast covers the cleared card's Drill watchlist button"
picture "$wid" "$pictures/training-tab-e2e-cleared-toast.png"
start_compositor
screen_picture "$pictures/training-tab-e2e-cleared-toast-composited.png"
stop_compositor
stop_program
today=$(date +%F)
grep -q "\"lastDrillNudgeDate\": *\"$today\"" "$prefs" ||
    fail "the practice nudge's day is not remembered"
open_training
await $'\tTraining: .*, [0-9]+ on the watchlist$' >/dev/null || fail "the Training tab shows no watchlist again"
sleep 2  # the toast would come with the watchlist: its time to
! contains "$(tree)" 'Nice work! 15 min' || fail "the practice toast came twice in one day"
stop_program

# A stored start-up cache of the layout, then the refreshed lists.
us=com.apple.keylayout.US de=com.apple.keylayout.German
setxkbmap us 2>/dev/null || true
"$probe" cache "$us" 'z→q' >/dev/null || fail "the start-up cache could not be stored"
"$probe" seed-de >/dev/null || fail "the German key pairs could not be stored"
open_training
# The stored target gives way to the refreshed lists (the top five of the six pairs).
await $'\tTraining: .*, 5 on the watchlist$' >/dev/null || {
    training_lines
    fail "the refreshed lists did not replace the cached ones"
}
! contains "$(tree)" 'first z→q' || fail "the cached target outlived the refresh"
stop_program

# The refreshed lists are kept in the encrypted database, nowhere else.
[ "$("$probe" cached "$us" | tr '\n' ' ')" = "targets 0 watchlist 5 " ] || fail "the cache does not hold the refreshed lists"
[ "$("$probe" cached "$de")" = "none" ] || fail "a layout that was never shown has a cache"
! grep -q 'training_focus_startup_cache\|z→q' "$prefs" ||
    fail "preferences.json holds the start-up cache"

# A switch of the layout while the tab shows: the US session and lists give
# way to the German ones at the first refresh, and the US session never shows
# again while German is in use.
"$probe" session "$us" j >/dev/null || fail "the US session could not be stored"
open_training
await $'\tTraining: 1 focus target, first j, 5 on the watchlist$' >/dev/null || {
    training_lines
    fail "the Training tab shows no US session and watchlist"
}
# The cards' entrance, before their picture.
wait_for 10 still_picture "$pictures/training-tab-e2e-session.png" picture "$wid" ||
    echo "note: the session's cards were still moving in their picture"
setxkbmap de || fail "setxkbmap de failed"
await $'\tTraining: .*, 3 on the watchlist$' >/dev/null || {
    training_lines
    fail "the Training tab kept the US lists after setxkbmap de"
}
for _ in $(seq 1 10); do
    ! contains "$(tree)" $'\tTraining: .*first j' || fail "the US session is offered on the German layout"
    sleep 0.3
done
picture "$wid" "$pictures/training-tab-e2e-german.png"
stop_program
setxkbmap us || true
[ "$("$probe" cached "$de" | tr '\n' ' ')" = "targets 0 watchlist 3 " ] || fail "the German lists are not cached under their layout"
[ "$("$probe" cached "$us" | tr '\n' ' ')" = "targets 1 watchlist 5 " ] || fail "the German lists replaced the US cache"

[ -d "$TARNWICK_HOME/data" ] || fail "no data folder"
! grep -rqa 'z→q\|q→z\|y→x\|x→q' "$TARNWICK_HOME/data" || fail "the database file holds a glyph in the clear"
echo "the Training tab shows the baseline card, then ${watch##*, } and the practice toast once a day; the refreshed lists over the cached ones, cached again per layout; the German lists after setxkbmap de; SIGTERM exits 0"
