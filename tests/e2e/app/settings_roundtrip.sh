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
. "$(dirname "$0")/../lib/activate_window.sh"
app=$1 road=$2 window=$3 names=$4 press=$5
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
prefs=$TARNWICK_HOME/config/preferences.json
passphrase="e2e round trip passphrase"
exported=$work/roundtrip.tarnwick
test_id=tarnwick_capture_test_window
pids=()
app_pid=
cleanup() {
    [ -n "${KEEP:-}" ] && cp -r "$work" /tmp/settings_roundtrip_keep
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    tail -20 "$crumbs" 2>/dev/null || true
    tail -20 "$work/app.err" 2>/dev/null || true
    exit 1
}
wait_for() {  # wait_for <seconds> <command...>: by the clock, however long each try takes
    local deadline=$((SECONDS + $1))
    shift
    while ((SECONDS < deadline)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# grep reads the whole listing: an early exit would fail the pipe on SIGPIPE.
shows() { timeout 20 "$names" 2>/dev/null | grep -E $'\t'"$1"'$' >/dev/null; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { ! has_window "$1"; }
focus_window() {
    local wid
    wid=$(window_named "$1")
    [ -n "$wid" ] || fail "no window \"$1\""
    activate_window "$wid" || true
    sleep 0.3
}
launch() {
    "$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
    wait_for 30 has_window Tarnwick || fail "the window did not appear"
}
quit_app() {
    kill -TERM "$app_pid"
    for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit on SIGTERM"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}
settings_tab() {
    wait_for 30 grep -qs database_ready "$crumbs" || fail "the database did not open"
    focus_window Tarnwick
    xdotool key --clearmodifiers ctrl+7
    wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"
}
type_in_test_window() {
    activate_window "$test_wid" || echo "the test window did not become active; typing anyway"
    sleep 1  # capture takes in the focus change before the first key
    xdotool type --delay 110 "$1"
    sleep 2
}
captured() { grep -q 'tap_created_successfully' "$crumbs" 2>/dev/null; }
# The stored words with what the round trip must keep: final word, first
# attempt, correction, application, spelling verdict, language and time (not
# the classification, which the program may finish after the export).
dump() { "$road" dump 2>/dev/null; }
word_rows() { sed -nE 's/ types=.* classified=[01]//; /^(word|integrity) /p'; }
row_of() { grep -E "^word final=$1 " "$work/$2" | head -n 1; }

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$prefs"

"$window" >/dev/null 2>&1 & pids+=($!)
wait_for 30 has_window 'Tarnwick capture test' || fail "the test window did not appear"
test_wid=$(window_named 'Tarnwick capture test')

# --- Typing, a language and an exclusion, each acting at once.
launch
wait_for 30 captured || fail "capture did not start"
activate_window "$test_wid" || true
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 2
type_in_test_window 'warm up first '
type_in_test_window 'pack my box with five dozen liquor jugs '
xdotool type --delay 110 'wrold'
xdotool key --delay 110 BackSpace BackSpace BackSpace BackSpace
# The rest of the word without activating the window again: capture treats
# an activation as a possible focus move and drops the word it interrupts.
xdotool type --delay 110 'orld '
sleep 2

settings_tab
grep -oE '"typingLanguages": *\[[^]]*\]' "$prefs" >"$work/languages-before.txt" || echo none >"$work/languages-before.txt"
languages=$("$names" | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true)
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
wait_for 10 shows "Remove $test_id" || fail "the test window's application is not listed as excluded"
type_in_test_window 'hidden secret plans '

# Capture off before anything is typed into the program's own dialogs.
focus_window Tarnwick
timeout 30 "$press" "Capture Enabled" || fail "the capture switch could not be pressed"
wait_for 10 grep -qE '"captureEnabled": *false' "$prefs" || fail "capture was not switched off"

# --- Export: the passphrase twice, the path typed into the file dialog.
timeout 30 "$press" Export || fail "\"Export\" could not be pressed"
wait_for 10 has_window 'Set Export Passphrase' || fail "no export passphrase sheet"
focus_window 'Set Export Passphrase'
xdotool type --delay 20 "$passphrase"
xdotool key Tab
xdotool type --delay 20 "$passphrase"
timeout 30 "$press" Export --in 'Set Export Passphrase' || fail "the sheet's \"Export\" could not be pressed"
wait_for 10 has_window 'Export Typing Data' || fail "no file dialog for the export"
focus_window 'Export Typing Data'
xdotool key ctrl+a
xdotool type --delay 10 "$exported"
xdotool key Return
wait_for 60 shows Exported || fail "the export did not finish"
[ -s "$exported" ] || fail "no export file"
quit_app

dump >"$work/before.dump"
for word in pack five dozen liquor; do
    row_of "$word" before.dump | grep -q " app=$test_id " || fail "'$word' was not stored: $(grep '^word' "$work/before.dump")"
done
row_of world before.dump | grep -q ' first=wrold corrected=1 ' || fail "the correction was not stored: $(row_of world before.dump)"
grep -q '"de"' "$work/languages-before.txt" && fail "German was a typing language before it was added: $(cat "$work/languages-before.txt")"
row_of gestern before.dump | grep -q ' misspelled=0 lang=de ' ||
    fail "German added, the next German word is not spelled correctly: $(grep -E '^word final=(heute|gestern) ' "$work/before.dump" || grep '^word' "$work/before.dump")"
for word in hidden secret plans; do
    row_of "$word" before.dump | grep -q . && fail "'$word' was stored after its application was excluded"
done
grep -qx 'integrity ok' "$work/before.dump" || fail "the database is not sound"
word_rows <"$work/before.dump" >"$work/before.txt"
echo "typing stored with its correction; German acts on the next word; the excluded window is not captured"

# --- Delete Everything: the program quits, the next start empties the data.
launch
settings_tab
timeout 30 "$press" "Delete Everything" || fail "\"Delete Everything\" could not be pressed"
wait_for 10 shows 'Confirm Delete Everything' || fail "no confirmation"
timeout 30 "$press" "Confirm Delete Everything" || fail "the confirmation could not be pressed"
status=0
for _ in $(seq 1 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit after Delete Everything"
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status after Delete Everything"

launch
wait_for 15 bash -c "! grep -q hasCompletedOnboarding '$prefs' 2>/dev/null" || fail "the settings survived Delete Everything"
sleep 2
quit_app
dump >"$work/deleted.dump"
grep -q '^word ' "$work/deleted.dump" && fail "words survived Delete Everything"
echo "Delete Everything: the program quit, the next start emptied data and settings"

# --- Onboarded again, the export imported: the same history.
echo '{"hasCompletedOnboarding": true, "captureEnabled": false}' >"$prefs"
launch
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
wait_for 60 shows Imported || fail "the import did not finish: $("$names" | grep -iE 'passphrase|corrupt|import' | head)"
wait_for 10 no_window 'Enter Passphrase' || fail "the passphrase sheet stayed open after the import"
quit_app

dump | word_rows >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >/dev/null || {
    diff "$work/before.txt" "$work/after.txt" | head
    fail "the imported history differs from the exported one"
}
echo "import: $(grep -c '^word' "$work/after.txt") words back with their corrections and spelling; integrity ok"
