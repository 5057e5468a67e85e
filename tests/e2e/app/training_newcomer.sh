#!/usr/bin/env bash
# A newcomer's first week, seen from the Training tab of the real program: four
# earlier days of ordinary typing (500 letters or more each) read "Day 4 of 5";
# the fifth day's typing in another program, with slips taken back, completes
# the baseline while the tab is shown. At the next day's launch the tab lists the
# session's focus targets, the drills the Dashboard's Up Next card offers, and
# Ctrl+T starts the first.
# Pictures of the tab at the window's size, with and without a compositor.
#   training_newcomer.sh <tarnwick> <accessible_names> <training_probe> <test_window> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 probe=$3 window=$4 shot=$5 pictures=$6
mkdir -p "$pictures"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

preferences
"$probe" typed-days 4 520 >/dev/null || fail "the earlier days could not be stored"
training_name() { tree | awk -F'\t' '$3 ~ /^Training: / { print $3; exit }'; }
training_is() { [[ "$(training_name)" =~ $1 ]]; }

start_test_window
start_program
await_database
await_capture_and_window
activate "$wid"
xdotool key --clearmodifiers ctrl+6
wait_for 30 training_is '^Training: Collecting baseline, Day 4 of 5$' ||
    fail "four typed days do not read Day 4 of 5 (the tab: '$(training_name)')"

# The fifth day: ordinary words, every fourth with a slip on its second letter.
focus_text_field
text='the quick brown fox jumps over the lazy dog while the other people there think about their weather and where they went before the rest of them'
i=0
for _ in 1 2 3 4 5 6; do
    for w in $text; do
        i=$((i + 1))
        if [ $((i % 4)) -eq 0 ] && [ ${#w} -ge 3 ]; then
            xdotool type --delay 30 "${w:0:1}x"
            xdotool key --delay 30 BackSpace
            xdotool type --delay 30 "${w:1} "
        else
            xdotool type --delay 30 "$w "
        fi
    done
done
activate "$wid"
wait_for 40 training_is '^Training: Queue clear$' ||
    fail "five typed days do not complete the baseline (the tab: '$(training_name)')"
# The next morning's launch plans the session from the day's slips.
stop_program
start_program "$(dirname "$0")/../../../scripts/at-time" --date "$(date -d tomorrow +%F)" 09:00 -- "$app"
await_window
activate "$wid"
xdotool key --clearmodifiers ctrl+6
wait_for 40 training_is '^Training: [0-9]+ focus targets?, first ' ||
    fail "the session's focus targets are not on the Training tab (the tab: '$(training_name)')"
targets=$(training_name)
# The cards' entrance, before their picture.
wait_for 10 still_picture "$pictures/training-newcomer-targets.png" picture "$wid" ||
    echo "note: the targets' cards were still moving in their picture"
start_compositor
screen_picture "$pictures/training-newcomer-targets-composited.png"
stop_compositor

# The Dashboard offers the same session: its Up Next card lists the first
# target's drill (a key as "x key"), and its title is the drill Ctrl+T starts.
first=${targets##*, first }
# The title that follows the row of the first target on the Up Next card.
up_next_title() {
    tree | awk -F'\t' -v a="$first" -v b="$first key" '$2 == "label" && found { print $3; exit }
        $2 == "label" && ($3 == a || $3 == b) { found = 1 }'
}
xdotool key --clearmodifiers ctrl+1
wait_for 20 prints_something up_next_title || fail "the Dashboard's Up Next card does not offer '$first'"
title=$(up_next_title)
xdotool key --clearmodifiers ctrl+6
wait_for 10 training_is "^${targets//\*/\\*}$" || fail "the Training tab no longer shows '$targets'"
xdotool key --clearmodifiers ctrl+t
wait_for 30 drill_shown || fail "Ctrl+T on the Training tab started no drill; names: $(tree | head -40)"
has_name "$title" || fail "Ctrl+T started another drill than Up Next's '$title'; names: $(tree | head -20)"
picture "$wid" "$pictures/training-newcomer-drill.png"
stop_program
echo "four typed days read Day 4 of 5; the fifth completes the baseline: ${targets#Training: }; Ctrl+T starts Up Next's $title"
