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
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 window=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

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
# The first window that process $1 maps, waited for.
first_window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true; }
window_of() {
    wait_for 30 prints_something first_window_of "$1" || return 1
    first_window_of "$1"
}
# The centre of the first object named exactly $1, as "x y".
centre_of() {
    tree --extents | awk -F '\t' -v name="$1" \
        '$3 == name && $4 != "none" { split($4, r, " "); print int(r[1] + r[3] / 2), int(r[2] + r[4] / 2); exit }'
}
# How many objects on the program's screen are named exactly $1.
shown_in_tarnwick() {
    tree --showing | awk -F '\t' -v name="$1" '$1 == "Tarnwick" && $3 == name' | wc -l
}
panel_open() { [ "$(shown_in_tarnwick "$second_class")" -ge 2 ]; }
panel_closed() { [ "$(shown_in_tarnwick "$second_class")" -le 1 ]; }
no_hang_journaled() {
    if has_crumb 'main_thread_unresponsive'; then
        grep 'main_thread' "$crumbs"
        fail "the diagnostics journal records a main-thread hang"
    fi
}

setxkbmap us 2>/dev/null || true
mkdir -p "$shots" "$work/bin"
preferences

# Two applications: the test window, and the same program under another name,
# which gives its window another class.
ln -s "$(readlink -f "$window")" "$work/bin/tarnwick_notes_window"
"$window" >/dev/null 2>&1 & first_pid=$!; owned $first_pid
"$work/bin/tarnwick_notes_window" >/dev/null 2>&1 & second_pid=$!; owned $second_pid
first=$(window_of "$first_pid") || fail "the first test window did not appear"
second=$(window_of "$second_pid") || fail "the second test window did not appear"
# Both left of the program's window, so that the pictures show its cards.
xdotool windowmove "$first" 0 80 2>/dev/null || true
xdotool windowmove "$second" 0 330 2>/dev/null || true
first_class=$(xprop -id "$first" WM_CLASS | sed 's/.*, "\(.*\)"$/\1/')
second_class=$(xprop -id "$second" WM_CLASS | sed 's/.*, "\(.*\)"$/\1/')
[ "$first_class" != "$second_class" ] || fail "both test windows have the class $first_class"

start_program
await_capture_and_window
tarnwick=$wid
wait_for 30 has_name 'Top apps' || fail "the program does not open on the Overview"

# A typing warm-up in each window, once the program has taken in its field;
# what it typed is counted before the count starts.
count_from_here
focus_text_field "$second"
xdotool type --delay 110 'warm up here '
focus_text_field "$first"
xdotool type --delay 110 'warm up first '
wait_for 20 counted 6 || true
before=$(words_typed)
[ "$before" = - ] && before=0

# 25 words in the first window, then 15 in the second.
xdotool type --delay 110 'pack my box with five dozen liquor jugs then quickly wave back over the '
xdotool type --delay 110 'lazy brown dogs while jumping zebras vex bold nymphs and kings '
# The second window: the focus moves in its field until the program has taken it in.
focus_text_field "$second"
xdotool type --delay 110 'sphinx of black quartz judge my vow how vexingly quick daft zebras jump '
xdotool type --delay 110 'over fences '
want=$((before + 40))
took=$(await_words "$want" 3000) || {
    tree | grep -E 'Words typed|words$' || true
    fail "Words typed shows $(words_typed), not $want, 3 s after the last word (it was $before)"
}
listing=$(tree)
for class in "$first_class" "$second_class"; do
    contains "$listing" $'\t'"$class"', [0-9]* words$' || { grep 'words$' <<<"$listing" || true; fail "Top apps does not list $class"; }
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
row=$(tree | sed -n 's/.*\t\('"$second_class"', [0-9]* words\)$/\1/p' | head -n 1)
read -r rx ry <<<"$(centre_of "$row")"
[ -n "${ry:-}" ] || fail "the row \"$row\" has no place on the screen"
tree --showing | sort >"$work/before-hover.txt"
xdotool mousemove "$rx" "$ry"
wait_for 5 panel_open || fail "hovering the row of $second_class opens no panel"
tree --showing | sort | comm -13 "$work/before-hover.txt" - >"$work/panel.txt"
for label in Output Accuracy Words; do
    grep -q $'\t'"$label"'$' "$work/panel.txt" || { cat "$work/panel.txt"; fail "the panel shows no $label"; }
done
grep -qE $'\t''[0-9]+%$' "$work/panel.txt" || { cat "$work/panel.txt"; fail "the panel shows no accuracy figure"; }
"$probe" grab "$shots/e2e-overview-app-panel.png" >/dev/null || fail "no picture of the panel"
# A click elsewhere (the Words typed card) closes it.
read -r wx wy <<<"$(centre_of "Words typed: $want")"
xdotool mousemove "$wx" "$wy" click 1
wait_for 5 panel_closed || fail "the panel stays open after a click elsewhere"
echo "the row's panel shows speed, accuracy and words, and a click elsewhere closes it"

no_hang_journaled
stop_program

# The figures' start-up copy is kept in the encrypted database only.
"$probe" warm >"$work/warm.txt" || fail "the database could not be read"
grep -q '^warm overview_startup_snapshot_cache_v1_' "$work/warm.txt" || { cat "$work/warm.txt"; fail "no start-up copy of the figures was stored"; }
if grep -rqs -e "$first_class" -e "$second_class" -e 'overview_startup_snapshot' "$TARNWICK_HOME/config"; then
    grep -rs -e "$first_class" -e "$second_class" -e 'overview_startup_snapshot' "$TARNWICK_HOME/config"
    fail "overview figures or application ids were written to the config folder"
fi

# The second launch: the first Words typed the window shows is the last run's.
: >"$work/seen.txt"
start_program
for _ in $(seq 1 600); do
    xdotool search --onlyvisible --name '^Tarnwick$' >/dev/null 2>&1 && break
    sleep 0.05
done
for _ in $(seq 1 100); do
    tree >"$work/names2.txt"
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
stop_program "second SIGTERM"
echo "the second launch shows $want words at once; the start-up copy is in the database only; no hang journaled"
