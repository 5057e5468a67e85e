#!/usr/bin/env bash
# The real program on a new database, open on the Overview, while 40 words are
# typed in two windows of different applications (25 and 15): within 3 s of
# the last word Today's Words typed has risen by those 40 and Top Apps lists
# both programs by their window class, read over the accessibility bus; the
# window is kept as e2e-overview-live.png. Week shows the same words. Hovering
# an application's row opens its panel of speed, accuracy and words; a click
# elsewhere closes it. After SIGTERM the start-up copy of the figures is in the
# encrypted database and nothing of it, nor an application id, in the config
# folder; a second launch shows the same figures as soon as its window can be
# read, never an empty card first. No main-thread hang is journaled.
#   overview_live.sh <tarnwick> <overview_probe> <accessible_names> <test_window> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/app_start.sh"
app=$1 probe=$2 names=$3 window=$4 shots=$5
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
pids=()
app_pid=
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Today's (or the picked range's) Words typed figure without separators; "-"
# while the card shows no figure.
words_typed() {
    "$names" 2>/dev/null | sed -n 's/.*\tWords typed: \([0-9,]*\)$/\1/p' | head -n 1 | tr -d , | grep . || echo -
}
# Waits up to $2 ms for the Words typed figure $1; prints the milliseconds it took.
await_words() {
    local want=$1 limit=$2 began
    began=$(now_ms)
    while :; do
        [ "$(words_typed)" = "$want" ] && { echo $(( $(now_ms) - began )); return 0; }
        [ $(( $(now_ms) - began )) -gt "$limit" ] && return 1
        sleep 0.1
    done
}
# The first window that process $1 maps.
window_of() {
    local wid=
    for _ in $(seq 1 300); do
        wid=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}
# A typing warm-up: focus moves once so the accessibility bus reports the field.
warm_up() {
    activate "$1"
    xdotool key --delay 150 Tab
    sleep 1
    xdotool key --delay 150 Tab
    sleep 2
}
# The centre of the first object named exactly $1, as "x y".
centre_of() {
    "$names" --extents 2>/dev/null | awk -F '\t' -v name="$1" \
        '$3 == name && $4 != "none" { split($4, r, " "); print int(r[1] + r[3] / 2), int(r[2] + r[4] / 2); exit }'
}
# How many objects on the program's screen are named exactly $1.
shown_in_tarnwick() {
    "$names" --showing 2>/dev/null | awk -F '\t' -v name="$1" '$1 == "Tarnwick" && $3 == name' | wc -l
}
no_hang_journaled() {
    if grep -q 'main_thread_unresponsive' "$crumbs" 2>/dev/null; then
        grep 'main_thread' "$crumbs"
        fail "the diagnostics journal records a main-thread hang"
    fi
}

setxkbmap us 2>/dev/null || true
mkdir -p "$TARNWICK_HOME/config" "$shots" "$work/bin"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"

# Two applications: the test window, and the same program under another name,
# which gives its window another class.
ln -s "$(readlink -f "$window")" "$work/bin/tarnwick_notes_window"
"$window" >/dev/null 2>&1 & first_pid=$!; pids+=($first_pid)
"$work/bin/tarnwick_notes_window" >/dev/null 2>&1 & second_pid=$!; pids+=($second_pid)
first=$(window_of "$first_pid") || fail "the first test window did not appear"
second=$(window_of "$second_pid") || fail "the second test window did not appear"
# Both left of the program's window, so that the pictures show its cards.
xdotool windowmove "$first" 0 80 2>/dev/null || true
xdotool windowmove "$second" 0 330 2>/dev/null || true
first_class=$(xprop -id "$first" WM_CLASS | sed 's/.*, "\(.*\)"$/\1/')
second_class=$(xprop -id "$second" WM_CLASS | sed 's/.*, "\(.*\)"$/\1/')
[ "$first_class" != "$second_class" ] || fail "both test windows have the class $first_class"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window
tarnwick=$(xdotool search --onlyvisible --name '^Tarnwick$' | head -n 1)
for _ in $(seq 1 100); do "$names" 2>/dev/null | grep -q $'\tTop apps$' && break; sleep 0.2; done
"$names" | grep -q $'\tTop apps$' || fail "the program does not open on the Overview"

warm_up "$second"
xdotool type --delay 110 'warm up here '
warm_up "$first"
xdotool type --delay 110 'warm up first '
sleep 3
before=$(words_typed)
[ "$before" = - ] && before=0

# 25 words in the first window, then 15 in the second.
xdotool type --delay 110 'pack my box with five dozen liquor jugs then quickly wave back over the '
xdotool type --delay 110 'lazy brown dogs while jumping zebras vex bold nymphs and kings '
activate "$second"
sleep 1  # capture hears of the focus change by polling
xdotool type --delay 110 'sphinx of black quartz judge my vow how vexingly quick daft zebras jump '
xdotool type --delay 110 'over fences '
want=$((before + 40))
took=$(await_words "$want" 3000) || {
    "$names" | grep -E 'Words typed|words$' || true
    fail "Words typed shows $(words_typed), not $want, 3 s after the last word (it was $before)"
}
for class in "$first_class" "$second_class"; do
    "$names" | grep -q $'\t'"$class"', [0-9]* words$' || { "$names" | grep 'words$' || true; fail "Top apps does not list $class"; }
done
"$probe" grab "$shots/e2e-overview-live.png" >/dev/null || fail "no picture of the window"
echo "Words typed went from $before to $want ${took} ms after the last word; Top apps lists $first_class and $second_class"

# Week holds the same words: all of them were typed today.
activate "$tarnwick"
xdotool key --clearmodifiers ctrl+alt+2
await_words "$want" 8000 >/dev/null || fail "Week shows $(words_typed) words, not $want"
xdotool key --clearmodifiers ctrl+alt+1
await_words "$want" 5000 >/dev/null || fail "Today shows $(words_typed) words after Week, not $want"

# Hovering the second application's row opens its panel beside the card.
row=$("$names" | sed -n 's/.*\t\('"$second_class"', [0-9]* words\)$/\1/p' | head -n 1)
read -r rx ry <<<"$(centre_of "$row")"
[ -n "${ry:-}" ] || fail "the row \"$row\" has no place on the screen"
"$names" --showing | sort >"$work/before-hover.txt"
xdotool mousemove "$rx" "$ry"
opened=
for _ in $(seq 1 25); do
    [ "$(shown_in_tarnwick "$second_class")" -ge 2 ] && { opened=1; break; }
    sleep 0.2
done
[ -n "$opened" ] || fail "hovering the row of $second_class opens no panel"
"$names" --showing | sort | comm -13 "$work/before-hover.txt" - >"$work/panel.txt"
for label in Output Accuracy Words; do
    grep -q $'\t'"$label"'$' "$work/panel.txt" || { cat "$work/panel.txt"; fail "the panel shows no $label"; }
done
grep -qE $'\t''[0-9]+%$' "$work/panel.txt" || { cat "$work/panel.txt"; fail "the panel shows no accuracy figure"; }
"$probe" grab "$shots/e2e-overview-app-panel.png" >/dev/null || fail "no picture of the panel"
# A click elsewhere (the Words typed card) closes it.
read -r wx wy <<<"$(centre_of "Words typed: $want")"
xdotool mousemove "$wx" "$wy" click 1
closed=
for _ in $(seq 1 25); do
    [ "$(shown_in_tarnwick "$second_class")" -le 1 ] && { closed=1; break; }
    sleep 0.2
done
[ -n "$closed" ] || fail "the panel stays open after a click elsewhere"
echo "the row's panel shows speed, accuracy and words, and a click elsewhere closes it"

no_hang_journaled
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"

# The figures' start-up copy is kept in the encrypted database only.
"$probe" warm >"$work/warm.txt" || fail "the database could not be read"
grep -q '^warm overview_startup_snapshot_cache_v1_' "$work/warm.txt" || { cat "$work/warm.txt"; fail "no start-up copy of the figures was stored"; }
if grep -rqs -e "$first_class" -e "$second_class" -e 'overview_startup_snapshot' "$TARNWICK_HOME/config"; then
    grep -rs -e "$first_class" -e "$second_class" -e 'overview_startup_snapshot' "$TARNWICK_HOME/config"
    fail "overview figures or application ids were written to the config folder"
fi

# The second launch: the first Words typed the window shows is the last run's.
: >"$work/seen.txt"
"$app" >"$work/app2.out" 2>"$work/app2.err" & app_pid=$!
pids+=($app_pid)
for _ in $(seq 1 600); do
    xdotool search --onlyvisible --name '^Tarnwick$' >/dev/null 2>&1 && break
    sleep 0.05
done
for _ in $(seq 1 100); do
    "$names" 2>/dev/null >"$work/names2.txt" || true
    if grep -q $'\tTop apps$' "$work/names2.txt"; then
        sed -n 's/.*\tWords typed: \([0-9,]*\)$/\1/p' "$work/names2.txt" | head -n 1 | tr -d , | grep . >>"$work/seen.txt" \
            || echo - >>"$work/seen.txt"
        break
    fi
    sleep 0.05
done
[ -s "$work/seen.txt" ] || fail "the second launch shows no Overview"
[ "$(head -n 1 "$work/seen.txt")" = "$want" ] || fail "the second launch first shows $(head -n 1 "$work/seen.txt") words, not $want"
no_hang_journaled
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "second SIGTERM exit status $status"
echo "the second launch shows $want words at once; the start-up copy is in the database only; no hang journaled"
