#!/usr/bin/env bash
# The real program on a new database: Ctrl+6 opens the Training tab, which
# first loads and then shows the baseline card at day 0 (its gist in the
# accessibility tree); SIGTERM exits 0. Then, past the baseline and with six
# missed key pairs stored, the tab lists them on its watchlist; with 16
# minutes of drills today it shows the practice toast once and remembers the day.
# With a start-up cache stored for the layout, the next launch ends on the
# refreshed lists and stores those back in the encrypted database (never in
# preferences.json, never in the clear), under its own layout only. After
# `setxkbmap de` the shown tab drops the US session and lists for the German
# ones, which are then cached under the German layout. Pictures of the
# window: the baseline, the watchlist with a rail row under the pointer (with
# and without a compositor), the German lists.
#   training_tab.sh <tarnwick> <accessible_names> <training_probe> <window_shot> <picture dir>
set -euo pipefail
app=$1 names=$2 probe=$3 shot=$4 pictures=$5
mkdir -p "$pictures"
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
compositor=
cleanup() {
    [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    setxkbmap us 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"

launch() {
    "$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
    wid=
    for _ in $(seq 1 300); do
        wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "the window did not appear"
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    xdotool key --clearmodifiers ctrl+6
}
picture() { "$shot" "$wid" "$pictures/$1" >/dev/null || fail "no picture of the window"; }
root_picture() { "$shot" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$pictures/$1" >/dev/null || fail "no picture of the screen"; }
# Puts the pointer on the middle of the named control.
point_at() {
    local where
    where=$("$names" --extents 2>/dev/null | awk -F'\t' -v name="$1" '$3 == name && $4 != "0 0 0 0" && !found { print $4; found = 1 }')
    [ -n "$where" ] && [ "$where" != none ] || return 1
    read -r x y w h <<<"$where"
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
}
quit() {
    kill -TERM "$app_pid"
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}
# Waits for a line of the accessibility tree matching the pattern; prints it.
await() {
    local line=
    for _ in $(seq 1 100); do
        line=$("$names" 2>/dev/null | grep -E "$1" | head -n 1 || true)
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.2
    done
    return 1
}

launch
await $'\tTraining: Collecting baseline, Day 0 of 5$' >/dev/null ||
    { "$names" | grep -i training || true; fail "the Training tab shows no baseline card"; }
# A screen reader reads the baseline card part by part; its hint is no button.
await $'\tlabel\t0 days collected, 5 days remaining$' >/dev/null || fail "the baseline's progress is not in the accessibility tree"
"$names" | grep -q $'\tlabel\tKeep typing normally$' || fail "the baseline's hint is not in the accessibility tree"
! "$names" | grep -q $'\tpush button\tKeep typing normally$' || fail "the baseline's hint is offered as a button"
sleep 1
picture training-tab-e2e-baseline.png
quit

"$probe" seed >/dev/null || fail "the key pairs could not be stored"
echo '{"hasCompletedOnboarding": true, "baseline_cold_start_completed_at_ms": 1}' >"$TARNWICK_HOME/config/preferences.json"
launch
watch=$(await $'\tTraining: .*, [0-9]+ on the watchlist$') ||
    { "$names" | grep -i training || true; fail "the Training tab shows no watchlist"; }
# Every rail row is a named button of the accessibility tree, as is the cleared row.
rows=$("$names" | grep -c $'\tpush button\tWatchlist .*% miss$' || true)
[ "$rows" -ge 1 ] || { "$names" | grep -i 'button' || true; fail "the rail's rows are not in the accessibility tree"; }
"$names" | grep -q $'\tpush button\tBack to cleared focus overview$' || fail "the cleared row is not in the accessibility tree"
row=$("$names" | grep -oE $'\tpush button\tWatchlist .*% miss$' | sed -n 2p | cut -f3)
point_at "$row" || fail "the rail row \"$row\" has no place on the screen"
sleep 0.5
picture training-tab-e2e-watchlist-hover.png
xcompmgr & compositor=$!
sleep 1
root_picture training-tab-e2e-watchlist-hover-composited.png
kill "$compositor" 2>/dev/null || true
wait "$compositor" 2>/dev/null || true
compositor=
xdotool mousemove 0 0
await 'Nice work! 15 min of focused practice today' >/dev/null || fail "no practice toast after 16 minutes of drills"
quit
today=$(date +%F)
grep -q "\"lastDrillNudgeDate\": *\"$today\"" "$TARNWICK_HOME/config/preferences.json" ||
    fail "the practice nudge's day is not remembered"
launch
await $'\tTraining: .*, [0-9]+ on the watchlist$' >/dev/null || fail "the Training tab shows no watchlist again"
sleep 2
! "$names" 2>/dev/null | grep -q 'Nice work! 15 min' || fail "the practice toast came twice in one day"
quit

# A stored start-up cache of the layout, then the refreshed lists.
us=com.apple.keylayout.US de=com.apple.keylayout.German
setxkbmap us 2>/dev/null || true
"$probe" cache "$us" 'z→q' >/dev/null || fail "the start-up cache could not be stored"
"$probe" seed-de >/dev/null || fail "the German key pairs could not be stored"
launch
# The stored target gives way to the refreshed lists (the top five of the six pairs).
await $'\tTraining: .*, 5 on the watchlist$' >/dev/null || {
    "$names" | grep -i training || true
    fail "the refreshed lists did not replace the cached ones"
}
! "$names" 2>/dev/null | grep -q 'first z→q' || fail "the cached target outlived the refresh"
quit

# The refreshed lists are kept in the encrypted database, nowhere else.
[ "$("$probe" cached "$us" | tr '\n' ' ')" = "targets 0 watchlist 5 " ] || fail "the cache does not hold the refreshed lists"
[ "$("$probe" cached "$de")" = "none" ] || fail "a layout that was never shown has a cache"
! grep -q 'training_focus_startup_cache\|z→q' "$TARNWICK_HOME/config/preferences.json" ||
    fail "preferences.json holds the start-up cache"

# A switch of the layout while the tab shows: the US session and lists give
# way to the German ones at the first refresh, and the US session never shows
# again while German is in use.
"$probe" session "$us" j >/dev/null || fail "the US session could not be stored"
launch
await $'\tTraining: 1 focus target, first j, 5 on the watchlist$' >/dev/null || {
    "$names" | grep -i training || true
    fail "the Training tab shows no US session and watchlist"
}
sleep 1
picture training-tab-e2e-session.png
setxkbmap de || fail "setxkbmap de failed"
await $'\tTraining: .*, 3 on the watchlist$' >/dev/null || {
    "$names" | grep -i training || true
    fail "the Training tab kept the US lists after setxkbmap de"
}
for _ in $(seq 1 10); do
    ! "$names" 2>/dev/null | grep -q $'\tTraining: .*first j' || fail "the US session is offered on the German layout"
    sleep 0.3
done
picture training-tab-e2e-german.png
quit
setxkbmap us || true
[ "$("$probe" cached "$de" | tr '\n' ' ')" = "targets 0 watchlist 3 " ] || fail "the German lists are not cached under their layout"
[ "$("$probe" cached "$us" | tr '\n' ' ')" = "targets 1 watchlist 5 " ] || fail "the German lists replaced the US cache"

[ -d "$TARNWICK_HOME/data" ] || fail "no data folder"
! grep -rqa 'z→q\|q→z\|y→x\|x→q' "$TARNWICK_HOME/data" || fail "the database file holds a glyph in the clear"
echo "the Training tab shows the baseline card, then ${watch##*, } and the practice toast once a day; the refreshed lists over the cached ones, cached again per layout; the German lists after setxkbmap de; SIGTERM exits 0"
