#!/usr/bin/env bash
# Settings acting on capture, then the whole data round trip, in the real
# program:
#   - words typed into the capture test window are stored, a corrected one
#     with its first attempt;
#   - German added from the installed dictionaries: the next German word is
#     spelled correctly;
#   - the test window's application excluded through "Add App...": what is
#     typed there next is not stored;
#   - the data exported from Settings, "Delete Everything" confirmed: the
#     program quits, the next start empties the data and asks for onboarding;
#   - marked onboarded again, the export imported: the same words with their
#     corrections and spelling, and a sound database.
#   settings_roundtrip.sh <tarnwick> <capture_road> <test_window> <accessible_names> <accessible_press>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 names=$4 press=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
passphrase="e2e round trip passphrase"
exported=$work/roundtrip.tarnwick
test_id=tarnwick_capture_test_window
launch_app() {
    start_program
    wait_for 30 has_window Tarnwick || fail "the window did not appear"
}
settings_tab() {
    await_database
    settings_by_key
}
# type_in_test_window <text>: typed into the test window's field once the
# program has taken it in (the focus moved there and back, see
# focus_text_field), then waited for until the program has written.
type_in_test_window() {
    focus_text_field
    writes_from_here
    xdotool type --delay 110 "$1"
    wait_for 10 written || true
}
captured() { has_crumb 'tap_created_successfully'; }
# The stored words with what the round trip must keep: final word, first
# attempt, correction, application, spelling verdict, language and time (not
# the classification, which the program may finish after the export).
dump() { "$road" dump 2>/dev/null; }
word_rows() { sed -nE 's/ types=.* classified=[01]//; /^(word|integrity) /p'; }
row_of() { grep -E "^word final=$1 " "$work/$2" | head -n 1 || true; }

preferences

start_test_window

# --- Typing, a language and an exclusion, each acting at once.
launch_app
wait_for 30 captured || fail "capture did not start"
type_in_test_window 'warm up first '
type_in_test_window 'pack my box with five dozen liquor jugs '
writes_from_here
xdotool type --delay 110 'wrold'
xdotool key --delay 110 BackSpace BackSpace BackSpace BackSpace
# The rest of the word without activating the window again: capture treats
# an activation as a possible focus move and drops the word it interrupts.
xdotool type --delay 110 'orld '
wait_for 10 written || true

settings_tab
grep -oE '"typingLanguages": *\[[^]]*\]' "$prefs" >"$work/languages-before.txt" || echo none >"$work/languages-before.txt"
languages=$(tree | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true)
[ -n "$languages" ] || fail "no typing-languages header"
timeout 30 "$press" "$languages" || fail "the typing-languages list could not be opened"
timeout 30 "$press" "Add Language..." || fail "\"Add Language...\" could not be pressed"
wait_for 10 has_window 'Add Typing Language' || fail "no typing-language picker"
timeout 30 "$press" "German (de)" || fail "German is not offered"
wait_for 10 grep -qE '"typingLanguages": *\[[^]]*"de"' "$prefs" || fail "German was not stored"
wait_for 10 no_window 'Add Typing Language' || fail "the picker stayed open"
# The first word after the focus comes back can be a warm-up.
type_in_test_window 'heute gestern '

focus_window Tarnwick
timeout 30 "$press" "Add App..." || fail "\"Add App...\" could not be pressed"
wait_for 10 has_window 'Exclude an Application' || fail "no application chooser"
focus_window 'Exclude an Application'
xdotool type --delay 20 "$test_id"
timeout 30 "$press" "Exclude" || fail "\"Exclude\" could not be pressed"
wait_for 10 has_name "Remove $test_id" || fail "the test window's application is not listed as excluded"
# The excluded application in front: typed once capture says it is paused for it.
activate "$test_wid"
wait_for 10 chip_is 'Paused: excluded app' || fail "capture did not pause for the excluded application (chip: '$(capture_chip)')"
xdotool type --delay 110 'hidden secret plans '

# Capture off before anything is typed into the program's own dialogs.
focus_window Tarnwick
timeout 30 "$press" "Capture Enabled" || fail "the capture switch could not be pressed"
wait_for 10 grep -qE '"captureEnabled": *false' "$prefs" || fail "capture was not switched off"

# --- Export: the passphrase twice, the path typed into the file dialog.
timeout 30 "$press" Export || fail "\"Export\" could not be pressed"
passphrase_twice 'Set Export Passphrase' "$passphrase" export
timeout 30 "$press" Export --in 'Set Export Passphrase' || fail "the sheet's \"Export\" could not be pressed"
wait_for 10 has_window 'Export Typing Data' || fail "no file dialog for the export"
focus_window 'Export Typing Data'
xdotool key ctrl+a
xdotool type --delay 10 "$exported"
xdotool key Return
wait_for 60 has_name Exported || fail "the export did not finish"
[ -s "$exported" ] || fail "no export file"
stop_program

dump >"$work/before.dump"
for word in pack five dozen liquor; do
    contains "$(row_of "$word" before.dump)" " app=$test_id " || fail "'$word' was not stored: $(grep '^word' "$work/before.dump")"
done
contains "$(row_of world before.dump)" ' first=wrold corrected=1 ' || fail "the correction was not stored: $(row_of world before.dump)"
grep -q '"de"' "$work/languages-before.txt" && fail "German was a typing language before it was added: $(cat "$work/languages-before.txt")"
contains "$(row_of gestern before.dump)" ' misspelled=0 real=1 lang=de ' ||
    fail "German added, the next German word is not spelled correctly: $(grep -E '^word final=(heute|gestern) ' "$work/before.dump" || grep '^word' "$work/before.dump")"
for word in hidden secret plans; do
    [ -n "$(row_of "$word" before.dump)" ] && fail "'$word' was stored after its application was excluded"
done
grep -qx 'integrity ok' "$work/before.dump" || fail "the database is not sound"
word_rows <"$work/before.dump" >"$work/before.txt"
echo "typing stored with its correction; German acts on the next word; the excluded window is not captured"

# --- Delete Everything: the program quits, the next start empties the data.
launch_app
settings_tab
timeout 30 "$press" "Delete Everything" || fail "\"Delete Everything\" could not be pressed"
wait_for 10 has_name 'Confirm Delete Everything' || fail "no confirmation"
timeout 30 "$press" "Confirm Delete Everything" || fail "the confirmation could not be pressed"
status=0
wait_for_exit "$app_pid" 30 || status=$?
[ "$status" -ne 124 ] || fail "the program did not quit after Delete Everything"
[ "$status" -eq 0 ] || fail "exit status $status after Delete Everything"

launch_app
onboarding_asked() { ! grep -q hasCompletedOnboarding "$prefs" 2>/dev/null; }
wait_for 15 onboarding_asked || fail "the settings survived Delete Everything"
# The start that emptied the data asks for onboarding: its welcome screen shows.
wait_for 15 has_name Welcome || fail "the start after Delete Everything shows no onboarding"
stop_program
dump >"$work/deleted.dump"
grep -q '^word ' "$work/deleted.dump" && fail "words survived Delete Everything"
echo "Delete Everything: the program quit, the next start emptied data and settings"

# --- Onboarded again, the export imported: the same history.
echo '{"hasCompletedOnboarding": true, "captureEnabled": false}' >"$prefs"
launch_app
settings_tab
timeout 30 "$press" Import || fail "\"Import\" could not be pressed"
wait_for 10 has_window 'Import Typing Data' || fail "no file dialog for the import"
focus_window 'Import Typing Data'
xdotool key ctrl+a
xdotool type --delay 10 "$exported"
xdotool key Return
wait_for 10 has_window 'Replace current typing data\?' || fail "no replace confirmation"
timeout 30 "$press" Import --in 'Replace current typing data?' || fail "the confirmation's \"Import\" could not be pressed"
wait_for 10 has_window 'Enter Passphrase' || fail "no import passphrase sheet"
focus_window 'Enter Passphrase'
xdotool type --delay 20 "$passphrase"
timeout 30 "$press" Import --in 'Enter Passphrase' || fail "the sheet's \"Import\" could not be pressed"
wait_for 60 has_name Imported || fail "the import did not finish: $(tree | grep -iE 'passphrase|corrupt|import' | head)"
wait_for 10 no_window 'Enter Passphrase' || fail "the passphrase sheet stayed open after the import"
stop_program

dump | word_rows >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >/dev/null || {
    diff "$work/before.txt" "$work/after.txt" | head
    fail "the imported history differs from the exported one"
}
echo "import: $(grep -c '^word' "$work/after.txt") words back with their corrections and spelling; integrity ok"
