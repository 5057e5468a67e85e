#!/usr/bin/env bash
# A newcomer's first speed on the Dashboard: six sentences of about 50
# characters typed into the test window, each followed by a pause of more than
# 5 s, which closes its burst. While the first burst is open the WPM card says
# what it waits for and the apps card shows no speed rather than 0; once five
# bursts are closed the card shows the sustained speed (the apps card shows
# none until then either: e2e-overview-speed-three-bursts.png), and after the
# run each sentence is one stored burst. The window is kept as
# e2e-overview-speed-waiting.png and e2e-overview-speed.png.
#   overview_speed.sh <tarnwick> <overview_probe> <accessible_names> <test_window> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 window=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
waiting='Needs 5 bursts of 40+ characters'
sentences=(
    'the quick brown fox jumps over the lazy dog again '
    'pack my box with five dozen liquor jugs right now '
    'how vexingly quick daft zebras jump over the fence '
    'sphinx of black quartz judge my vow and then rest '
    'bright vixens jump while dozy fowl quack in a pond '
    'five boxing wizards jump quickly over the old gate '
)
# The WPM card says what it waits for (a plain text: "+" is no pattern here).
card_waits() { contains "$(tree)" -F $'\t'"$waiting"; }
# The WPM card's figure ("WPM: 208"), or nothing while it shows none.
wpm_figure() { tree | sed -n 's/.*\tWPM: \([0-9]*\)$/\1/p' | head -n 1; }

setxkbmap us 2>/dev/null || true
mkdir -p "$shots"
preferences
start_test_window
xdotool windowmove "$test_wid" 820 80 2>/dev/null || true  # beside the program's window
start_program
await_capture_and_window
wait_for 30 has_name 'Top apps' || fail "the program does not open on the Overview"
wait_for 10 card_waits || fail "a new history's WPM card does not say what it waits for"
focus_text_field

# The first sentence: its words are stored, its burst is still open.
count_from_here
xdotool type --delay 110 "${sentences[0]}"
wait_for 20 counted 10 || fail "the first sentence's words were not counted ($(words_typed))"
listing=$(tree)
contains "$listing" -F $'\t'"$waiting" || { grep -i wpm <<<"$listing" || true; fail "the WPM card does not say what it waits for"; }
contains "$listing" -E $'\toutput -- WPM across 1 app$' || { grep output <<<"$listing" || true; fail "the apps card shows a speed before any burst closed"; }
"$probe" grab "$shots/e2e-overview-speed-waiting.png" >/dev/null || fail "no picture of the window"

# A pause over 5 s closes a burst at the next key: the pauses are what is
# typed, so they are fixed.
closed=0
for sentence in "${sentences[@]:1}"; do
    sleep 5.5  # the pause that closes the sentence before
    xdotool type --delay 110 "$sentence"
    closed=$((closed + 1))
    if [ "$closed" -eq 3 ]; then
        # Three bursts closed: the WPM card still waits, and so does the apps card.
        wait_for 20 counted 35 || fail "the fourth sentence's words were not counted ($(words_typed))"
        listing=$(tree)
        contains "$listing" -F $'\t'"$waiting" || fail "the WPM card does not wait after three bursts"
        contains "$listing" -E $'\toutput -- WPM across 1 app$' || { grep output <<<"$listing" || true; fail "the apps card shows a speed the WPM card does not"; }
        "$probe" grab "$shots/e2e-overview-speed-three-bursts.png" >/dev/null || fail "no picture of the window"
    fi
done
sleep 5.5  # the pause that closes the last sentence's burst
xdotool type --delay 110 'done '
wait_for 30 prints_something wpm_figure || { tree | grep -i -e wpm -e burst || true; fail "five closed bursts give the WPM card no figure"; }
figure=$(wpm_figure)
[ "$figure" -ge 100 ] && [ "$figure" -le 250 ] || fail "the WPM card reads $figure for typing at about 200 WPM"
! card_waits || fail "the WPM card still says what it waits for"
"$probe" grab "$shots/e2e-overview-speed.png" >/dev/null || fail "no picture of the window"
stop_program

# One stored burst per sentence.
bursts=$("$probe" bursts) || fail "the database could not be read"
long=$(awk '$1 == "burst" && $2 >= 40' <<<"$bursts" | wc -l)
[ "$long" -eq ${#sentences[@]} ] || { echo "$bursts"; fail "$long bursts of 40+ characters stored for ${#sentences[@]} sentences"; }
echo "the WPM card waited for five bursts, then read $figure; ${long} long bursts stored"
