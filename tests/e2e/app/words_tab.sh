#!/usr/bin/env bash
# The Words tab of the real program: before any word, the disabled drill
# button does not light up under the pointer; "thier" corrected to "their" and
# "becuase" to "because" a few times in another window (110 ms between keys)
# puts "their" on the open tab within seconds; Ctrl+Down and Return expand it
# and its replay plays; the stored replay keeps the typed rhythm (about 110 ms,
# not the 300 ms cap); Ctrl+T opens a drill of the listed words, whose header
# names the two words as a set beside their mean accuracy, and whose text read
# from the accessibility bus and typed with one wrong key gives its results; no
# typed word reaches a log; SIGTERM quits with status 0.
#   words_tab.sh <tarnwick> <words_probe> <capture_test_window> <accessible_names> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 window=$3 names=$4 shot=$5 pictures=$6
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}
switch_to() { activate "$1"; sleep 0.3; }
# The window's picture stays the same for a moment: what it plays is over.
settled() { still_picture "$work/before-drill.png" "$shot" "$app_wid"; }

mkdir -p "$pictures"
preferences
setxkbmap us

start_test_window

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
await_capture_and_window
app_wid=$wid
switch_to "$app_wid"
xdotool key --clearmodifiers ctrl+4
wait_for 10 has_name 'PROBLEM WORDS' || fail "Ctrl+4 did not show the Words tab"

# With no problem words the drill button is disabled: the pointer over it does
# not light it up (the window's picture stays the same).
wait_for 10 has_name 'No active problem words — keep typing!' || fail "the empty Words tab says nothing"
wait_for 10 settled || fail "the empty Words tab does not come to rest"
read -r bx by bw bh < <(extents "push button" "Practice Weak Words") || fail "no \"Practice Weak Words\" button"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
sleep 0.5  # past the hover light's 0.12 s ease
"$shot" "$app_wid" "$work/hovered-disabled.png" >/dev/null || fail "no picture of the hovered button"
cmp -s "$work/before-drill.png" "$work/hovered-disabled.png" || fail "the disabled \"Practice Weak Words\" lights up under the pointer"
xdotool mousemove 0 0

# --- typing elsewhere, with the tab open
switch_to "$test_wid"
for _ in 1 2 3 4 5; do
    xdotool type --delay 110 'the '
    xdotool type --delay 110 'thier'
    xdotool key --delay 110 BackSpace BackSpace BackSpace
    xdotool type --delay 110 'eir house was near '
    xdotool type --delay 110 'becuase'
    xdotool key --delay 110 BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 110 'ause of '
done
typed_at=$(date +%s.%N)
switch_to "$app_wid"
wait_for 15 has_name 'their' || fail "the tab does not list \"their\"; names: $(tree | cut -f3 | head -40)"
listed_after=$(echo "$(date +%s.%N) - $typed_at" | bc)
echo "the Words tab lists \"their\" ${listed_after}s after the typing"

# --- expanding the row plays its replay
xdotool key --clearmodifiers ctrl+Down
xdotool key --clearmodifiers Return
playing() { has_name 'Replay' && ! has_name 'No replay data'; }
wait_for 5 playing || fail "the expanded row plays no replay; names: $(tree | cut -f3 | head -40)"
"$shot" "$app_wid" "$pictures/words-tab-e2e.png" >/dev/null || echo "note: no picture of the window"
echo "the expanded row replays the word"

# --- Ctrl+T opens the drill in place of the dashboard: the window's picture
# changes. The picture before it waits for the replay to end, so that only
# Ctrl+T can change the window.
wait_for 10 settled || picture "$app_wid" "$work/before-drill.png"
xdotool key --clearmodifiers ctrl+t
wait_for 10 drill_shown || true
sleep 0.5  # the drill screen's entrance
picture "$app_wid" "$pictures/words-tab-drill-e2e.png"
cmp -s "$work/before-drill.png" "$pictures/words-tab-drill-e2e.png" && fail "Ctrl+T did not open a drill"
echo "Ctrl+T opened the weak-words drill"

# --- the drill is typed from the text its surface shows, one wrong key corrected;
# the results follow. The surface is one paragraph named by its text (a whole
# text, or the word on the current card).
wait_for 5 drill_shown || fail "no drill text on the accessibility bus; names: $(tree | head -40)"
"$shot" "$app_wid" "$pictures/drill-screen-e2e.png" >/dev/null || echo "note: no picture of the window"
# Two words carry the mean of their accuracies: the header names them as a set.
has_name 'Targeting: 2 weak words \([0-9]+% (accuracy|mastery)\)' || fail "the drill header does not name the two words as a set: $(tree | cut -f3 | grep Targeting)"
echo "the header reads: $(tree | cut -f3 | grep '^Targeting')"
# The weak-words drill is made of the listed words, neither drilled before.
case " $(drill_text) " in
    *[^a-z]their[^a-z]* | *[^a-z]because[^a-z]*) echo "the drill starts with a listed word: $(drill_text)" ;;
    *) fail "the drill does not show a listed word: $(drill_text)" ;;
esac
wrong=1
for _ in $(seq 1 40); do
    has_name 'Try Again' && break
    text=$(drill_text)
    [ -n "$text" ] || { sleep 0.3; continue; }
    if [ "$wrong" = 1 ]; then xdotool type --delay 60 '#'; wrong=0; fi  # a wrong key: the caret waits for the right one
    xdotool type --delay 60 "$text"
    sleep 0.6
done
wait_for 10 has_name 'Try Again' || fail "typing the drill text did not show its results; names: $(tree | head -40)"
# The hero's figure is the set's: it is named as the set.
wait_for 10 eval '[[ "$(results)" == "2 WEAK WORDS: "* ]]' || fail "the results' hero is not the two words' set: $(results)"
# The cards come in after the hero, before the picture.
wait_for 10 still_picture "$pictures/drill-results-e2e.png" "$shot" "$app_wid" ||
    echo "note: the results were still coming in in their picture"
[ -s "$pictures/drill-results-e2e.png" ] || echo "note: no picture of the window"
echo "the typed drill showed its results"

# --- the results screen: named on the bus, and Esc goes back to the dashboard
has_name 'Drill results' || fail "the results screen is not on the accessibility bus; names: $(tree | head -40)"
xdotool key --clearmodifiers Escape
back() { ! has_name 'Try Again' && has_name 'PROBLEM WORDS'; }
wait_for 10 back || fail "Esc did not leave the results; names: $(tree | cut -f3 | head -40)"
echo "Esc left the results for the Words tab"

stop_program
for file in "$crumbs" "$program_log.out" "$program_log.err"; do
    if grep -qiwE 'thier|their|house|becuase|because' "$file" 2>/dev/null; then fail "a typed word is in $(basename "$file")"; fi
done
echo "no typed word in the logs"

# --- the stored rhythm
"$probe" replay their >"$work/gaps.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "no stored replay of \"their\""; }
median=$(sort -n "$work/gaps.txt" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
[ "${median:-0}" -ge 30 ] && [ "${median:-0}" -le 250 ] || fail "the replay's keys are ${median} ms apart: $(tr '\n' ' ' <"$work/gaps.txt")"
echo "the stored replay's keys are ${median} ms apart (median)"
echo "SIGTERM quits with status 0"
