#!/usr/bin/env bash
# A flash-card drill of the real program, typed without a wrong key the way a
# typist types words: each card's word followed by a Space. Everyday typing
# in another window puts corrected words on the Words tab; Ctrl+T opens their
# flash-card drill. The Space after a card is no key of the next card: the
# stored drill is at 100 %, every card is stored clean, and the results
# screen shows that one accuracy. Pictures of the drill and of its results,
# with and without a compositor.
#   flash_cards.sh <tarnwick> <drill_probe> <capture_test_window> <accessible_names> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 window=$3 names=$4 shot=$5 pictures=$6
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}
switch_to() { activate "$1"; sleep 0.3; }
# Pictures of the window as it is and under a compositor.
pictures_of() {  # pictures_of <name>
    picture "$app_wid" "$pictures/$1.png"
    if command -v xcompmgr >/dev/null; then
        start_compositor -n
        picture "$app_wid" "$pictures/$1-composited.png"
        stop_compositor
    fi
}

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

# --- everyday typing: corrected words for the drill
switch_to "$test_wid"
for _ in 1 2 3 4 5; do
    xdotool type --delay 90 'the '
    xdotool type --delay 90 'thier'
    xdotool key --delay 90 BackSpace BackSpace BackSpace
    xdotool type --delay 90 'eir house '
    xdotool type --delay 90 'wrok'
    xdotool key --delay 90 BackSpace BackSpace BackSpace
    xdotool type --delay 90 'ork was near '
done
switch_to "$app_wid"
wait_for 15 has_name 'their' || fail "the Words tab does not list \"their\""

# --- the flash cards: each word, then a Space, at a typist's pace
xdotool key --clearmodifiers ctrl+t
# The cards' words are ordered by when each was last drilled, a read that
# shares the task pool and the database's readers with the launch's own work.
wait_for 30 drill_shown || fail "no flash card on the accessibility bus; names: $(tree | head -40)"
cards=0
for _ in $(seq 1 60); do
    on_results && break
    word=$(drill_text)
    [ -n "$word" ] || { sleep 0.1; continue; }
    xdotool type --delay 70 "$word "
    cards=$((cards + 1))
    [ "$cards" -eq 3 ] && pictures_of flash-cards-drill
    sleep 0.6  # the card leaves and the next one comes
done
wait_for 10 on_results || fail "typing the cards did not show the results; names: $(tree | head -40)"
# The results screen loads its history and counts up its figures, which
# nothing on the bus marks the end of: the time they take.
sleep 2
shown=$(results)
echo "$cards cards typed, each followed by a Space; the results: $shown"
percentages=$(grep -oE '[0-9]+(\.[0-9]+)?%' <<<"$shown" | sort -u | tr '\n' ' ')
[ "$percentages" = "100% " ] || fail "the results show the accuracies '$percentages', not one 100%: $shown"
pictures_of flash-cards-results

stop_program

# --- from outside: the stored drill and its cards
"$probe" >"$work/rows.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "the database does not open"; }
session=$(grep -m1 '^session' "$work/rows.txt") || fail "no drill session stored"
IFS=$'\t' read -r _ format type reason accuracy _ total <<<"$session"
[ "$format" = flashCards ] || fail "the drill was a $format drill, not flash cards"
[ "$reason" = textExhausted ] || fail "the drill is stored with completion reason '$reason'"
[ "$accuracy" = 100.0 ] || fail "the drill is stored at $accuracy %, not 100 %"
[ "$total" -eq "$cards" ] || fail "the session holds $total words, $cards cards were typed"
stored=$(awk -F'\t' '$1 == "drill"' "$work/rows.txt" | wc -l)
corrected=$(awk -F'\t' '$1 == "drill" && $3 != 0' "$work/rows.txt" | wc -l)
[ "$stored" -eq "$cards" ] || fail "$stored cards stored, $cards typed"
[ "$corrected" -eq 0 ] || fail "$corrected of $stored cards stored as corrected"
echo "stored: a $type drill in $format at $accuracy %, all $stored cards clean"
