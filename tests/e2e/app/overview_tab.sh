#!/usr/bin/env bash
# The real program on a database with ten days of typing (300 words a day):
# it opens on the Overview, whose cards show the seeded figures in the
# accessibility tree (Words typed: 300 for Today); with English and German as
# typing languages, today's 60 English, 18 German and 5 misspelled words give a
# word accuracy of 94.0 %, and resting on it shows the rows that add up to it,
# the misspelled words' Unknown row at 0.0 % among them (the panel's picture
# kept as e2e-overview-word-accuracy.png); Week in the toolbar (Ctrl+Alt+2) shows
# the week's 2,100; Share shows the WPM hero with its chart of the ten seeded
# days, read from the database, and the words card made hero its book ladder;
# Copy Image leaves a 2400x1350 picture on the clipboard and share mode closes
# by itself; a picture of the window is kept
# as e2e-overview-tab.png; SIGTERM exits 0. Then, over a year of 38,690
# words, the words hero's long title is pictured on screen and in the copy.
#   overview_tab.sh <tarnwick> <overview_probe> <accessible_names> <accessible_press> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# shows_name <extended regex>: an accessible name begins with a match.
shows_name() { contains "$(tree)" -E $'\t'"$1"; }
has_exact() { contains "$(tree | cut -f3)" -xF -- "$1"; }
copied_picture() { copied=$("$probe" clipboard 2>/dev/null || echo none); [ "$copied" != none ]; }

mkdir -p "$shots"
preferences '{"hasCompletedOnboarding": true, "typingLanguages": ["en", "de"]}'
seeded=$("$probe" seed) || fail "the typing could not be stored"
contains "$seeded" '^today 300$' || fail "the seeded projection holds no 300 words today: $seeded"
"$probe" languages || fail "today's words of two languages could not be stored"

start_program
await_window

wait_for 30 shows_name 'Words typed: 300$' || { tree | grep -i 'words\|overview' | head -n 20 || true; fail "the Overview does not show today's 300 words"; }
listing=$(tree)
for card in 'Word accuracy' 'WPM' 'Correction rate' 'Top apps'; do
    contains "$listing" $'\t'"$card"'$' || fail "no \"$card\" card"
done
# The figures count up to their values: the picture waits for its end.
wait_for 10 still_picture "$shots/e2e-overview-tab.png" "$probe" grab ||
    echo "note: the Overview's figures were still counting in its picture"
[ -s "$shots/e2e-overview-tab.png" ] || fail "no picture of the window"

# The word accuracy's rows per language add up to its headline: 78 of 83 words clean.
wait_for 30 shows_name 'Word accuracy: 94\.0' || { tree >"$work/tree.txt"; fail "the word accuracy is not 94.0 %: $(tree | grep -iE "accuracy|%" | head)"; }
read -r fx fy fw fh <<<"$(tree --extents | awk -F'\t' '$2 == "filler" && $3 ~ /^Word accuracy: / { print $4; exit }')"
xdotool mousemove $((fx + fw / 2 - 4)) $((fy + fh / 2 - 2))
sleep 0.05
xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2))
rows='English: 100.0% (60 words), German: 100.0% (18 words), Unknown: 0.0% (5 words)'
wait_for 10 has_exact "$rows" || { tree | grep -iE 'english|german|unknown' || true; fail "the language rows are not '$rows'"; }
sleep 0.3  # the panel's first frame
"$probe" grab "$shots/e2e-overview-word-accuracy.png" || fail "no picture of the language panel"
xdotool mousemove 5 5
echo "the word accuracy's rows add up to it: $rows"

# Week, the picker's second segment, by its Ctrl+Alt+2 key.
has_name 'Week' || fail "no Week in the toolbar's range picker"
activate "$wid"
xdotool key --clearmodifiers ctrl+alt+2
wait_for 30 shows_name 'Words typed: 2,100$' || { echo "$seeded"; tree | grep -E 'Words typed|Week|Today' || true; fail "Week does not show the week's 2,100 words"; }

"$press" 'Share overview as image' || fail "no share button in the toolbar"
wait_for 30 shows_name 'Copy Image$' || fail "share mode shows no copy button"
wait_for 30 shows_name 'Daily chart: 10 days$' || { tree | grep -E 'chart|30D' || true; fail "the WPM hero shows no chart of the ten seeded days"; }
"$press" 'Make Words Typed the hero card' || fail "no hero button on the words card"
wait_for 30 shows_name 'More than I Have a Dream by Martin Luther King Jr\., Daily Avg' || { tree | grep -E 'More than|Working' || true; fail "the words hero shows no book ladder"; }
"$probe" grab "$shots/e2e-overview-share-hero.png" || fail "no picture of share mode"
"$press" 'Copy Image' || fail "the copy button does not act"
copied=none
wait_for 5 copied_picture || true
[ "$copied" = 2400x1350 ] || fail "the clipboard holds $copied, not a 2400x1350 picture"
wait_for 10 eval '! has_name "Copy Image"' || fail "share mode did not close after the copy"
wait_for 30 shows_name 'Words typed: ' || fail "the grid did not come back after share mode"

stop_program

# A year of 38,690 words (106 a day): the All Time words hero names "The
# Lion, the Witch & the Wardrobe", wrapped
# whole in its summary, on screen and in the copied picture (a home of its own).
use_home "$work/month"
preferences
"$probe" year 106 >/dev/null || fail "the year of typing could not be stored"
start_program
await_window
wait_for 30 shows_name 'Words typed: ' || fail "the Overview did not come back"
activate "$wid"
xdotool key --clearmodifiers ctrl+alt+4
"$press" 'Share overview as image' || fail "no share button in the toolbar"
wait_for 30 shows_name 'Copy Image$' || fail "share mode shows no copy button"
"$press" 'Make Words Typed the hero card' || fail "no hero button on the words card"
wait_for 30 shows_name 'More than The Lion, the Witch & the Wardrobe by ' || { tree | grep -E 'More than|Working' || true; fail "the year's words hero names no long title"; }
# The hero's entrance, before its picture.
wait_for 10 still_picture "$shots/e2e-overview-share-words-hero.png" "$probe" grab ||
    echo "note: the words hero was still moving in its picture"
[ -s "$shots/e2e-overview-share-words-hero.png" ] || fail "no picture of the words hero"
"$press" 'Copy Image' || fail "the copy button does not act"
copied_picture() { copied=$("$probe" clipboard "$shots/e2e-overview-share-words-image.png" 2>/dev/null || echo none); [ "$copied" != none ]; }
copied=none
wait_for 5 copied_picture || true
[ "$copied" = 2400x1350 ] || fail "the clipboard holds $copied, not the 2400x1350 picture of the words hero"
stop_program
echo "the Overview shows the seeded words for Today and Week, copies a 2400x1350 picture, names a long title whole; SIGTERM exits 0"
