#!/usr/bin/env bash
# Adding a typing language re-scores the words of the last 48 hours, and the
# window says so: with English and German words of the last two days stored,
# German added in the Settings tab of the real program re-scores them (the
# German words matched to German afterwards, a correctly spelled Russian word
# still no misspelling, as capture stored it) and the toast "Scores updated"
# appears in the window, then goes by itself (the window saved as
# e2e-rescore-toast.png). SIGTERM exits 0.
#   rescore_toast.sh <tarnwick> <history_fill> <accessible_names> <accessible_press> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 fill=$2 names=$3 press=$4 shot=$5 pictures=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
toast_gone() { lacks_name 'Scores updated'; }

mkdir -p "$pictures"
preferences '{"hasCompletedOnboarding": true, "typingLanguages": ["en"]}'
"$fill" recent 400 >/dev/null || fail "the recent words could not be stored"
german_before=$("$fill" check | sed -n 's/^german_matched //p')

start_program
await_window
await_database
activate "$wid"
xdotool key --clearmodifiers ctrl+7
wait_for 15 has_name 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"
has_name 'Scores updated' && fail "\"Scores updated\" shows before any re-score"

languages=$(tree | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true)
[ -n "$languages" ] || fail "no typing-languages header"
"$press" "$languages" || fail "the typing-languages list could not be opened"
"$press" "Add Language..." || fail "\"Add Language...\" could not be pressed"
wait_for 10 has_window 'Add Typing Language' || fail "no typing-language picker"
"$press" "German (de)" || fail "German is not offered"
added=$SECONDS
wait_for 10 grep -qE '"typingLanguages": *\[[^]]*"de"' "$prefs" || fail "German was not stored"
wait_for 60 has_name 'Scores updated' || fail "no \"Scores updated\" toast after adding German"
echo "\"Scores updated\" shows $((SECONDS - added)) s after German was added"
"$shot" "$(window_titled Tarnwick)" "$pictures/e2e-rescore-toast.png" >/dev/null || echo "note: no picture of the window"
wait_for 10 toast_gone || fail "the toast stays"
echo "the toast went by itself"

stop_program
german_after=$("$fill" check | sed -n 's/^german_matched //p')
[ "${german_after:-0}" -gt "${german_before:-0}" ] || fail "no German word was matched to German ($german_before, then $german_after)"
russian_after=$("$fill" check | sed -n 's/^russian_misspelled //p')
[ "$russian_after" = 0 ] || fail "the re-score marked $russian_after correctly spelled Russian words misspelled"
echo "the re-score matched $german_after German words (before: $german_before); SIGTERM exits 0"
