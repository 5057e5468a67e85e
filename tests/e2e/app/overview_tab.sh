#!/usr/bin/env bash
# The real program on a database with ten days of typing (300 words a day):
# it opens on the Overview, whose cards show the seeded figures in the
# accessibility tree (Words typed: 300 for Today); Week in the toolbar (Ctrl+Alt+2) shows
# the week's 2,100; Share shows the WPM hero with its chart of the ten seeded
# days, read from the database, and the words card made hero its book ladder;
# Copy Image leaves a 2400x1350 picture on the clipboard and share mode closes
# by itself; a picture of the window is kept
# as e2e-overview-tab.png; SIGTERM exits 0.
#   overview_tab.sh <tarnwick> <overview_probe> <accessible_names> <accessible_press> <screenshot folder>
set -euo pipefail
app=$1 probe=$2 names=$3 press=$4 shots=$5
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

# Waits up to 20 s for an accessible name matching the extended pattern.
wait_name() {
    for _ in $(seq 1 100); do
        "$names" 2>/dev/null | grep -Eq $'\t'"$1" && return 0
        sleep 0.2
    done
    return 1
}

mkdir -p "$TARNWICK_HOME/config" "$shots"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
seeded=$("$probe" seed) || fail "the typing could not be stored"
grep -q '^today 300$' <<<"$seeded" || fail "the seeded projection holds no 300 words today: $seeded"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"

wait_name 'Words typed: 300$' || { "$names" | grep -i 'words\|overview' | head -n 20 || true; fail "the Overview does not show today's 300 words"; }
for card in 'Word accuracy' 'WPM' 'Correction rate' 'Top apps'; do
    "$names" | grep -q $'\t'"$card"'$' || fail "no \"$card\" card"
done
sleep 1  # the count-up
"$probe" grab "$shots/e2e-overview-tab.png" || fail "no picture of the window"

# Week, the picker's second segment, by its Ctrl+Alt+2 key.
"$names" | grep -q $'\tWeek$' || fail "no Week in the toolbar's range picker"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+alt+2
wait_name 'Words typed: 2,100$' || { echo "$seeded"; "$names" | grep -E 'Words typed|Week|Today' || true; fail "Week does not show the week's 2,100 words"; }

"$press" 'Share overview as image' || fail "no share button in the toolbar"
wait_name 'Copy Image$' || fail "share mode shows no copy button"
wait_name 'Daily chart: 10 days$' || { "$names" | grep -E 'chart|30D' || true; fail "the WPM hero shows no chart of the ten seeded days"; }
"$press" 'Make Words Typed the hero card' || fail "no hero button on the words card"
wait_name 'More than I Have a Dream by Martin Luther King Jr\., Daily Avg' || { "$names" | grep -E 'More than|Working' || true; fail "the words hero shows no book ladder"; }
"$probe" grab "$shots/e2e-overview-share-hero.png" || fail "no picture of share mode"
"$press" 'Copy Image' || fail "the copy button does not act"
copied=none
for _ in $(seq 1 50); do
    copied=$("$probe" clipboard 2>/dev/null || echo none)
    [ "$copied" != none ] && break
    sleep 0.1
done
[ "$copied" = 2400x1350 ] || fail "the clipboard holds $copied, not a 2400x1350 picture"
closed=
for _ in $(seq 1 50); do
    if ! "$names" 2>/dev/null | grep -q $'\tCopy Image$'; then closed=1; break; fi
    sleep 0.2
done
[ -n "$closed" ] || fail "share mode did not close after the copy"
wait_name 'Words typed: ' || fail "the grid did not come back after share mode"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "the Overview shows the seeded words for Today and Week, copies a 2400x1350 picture, SIGTERM exits 0"
