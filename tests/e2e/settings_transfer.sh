#!/usr/bin/env bash
# Export and import from the Settings tab of the real program over a stored
# history: the export asks for its passphrase twice and takes a path typed
# into the file dialog. Importing that file with a wrong passphrase, a copy cut
# inside its header and a copy with one byte flipped each shows its clear
# error in the passphrase sheet; afterwards the database holds every word it
# held before, sound, and no safety copy was made.
#   settings_transfer.sh <tarnwick> <history_fill> <capture_road> <accessible_names> <accessible_press>
set -euo pipefail
app=$1 fill=$2 road=$3 names=$4 press=$5
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
passphrase="e2e export passphrase"
exported=$work/typing.tarnwick
app_pid=
cleanup() {
    [ -n "${KEEP:-}" ] && cp -r "$work" /tmp/settings_transfer_keep
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    tail -20 "$crumbs" 2>/dev/null || true
    tail -20 "$work/app.err" 2>/dev/null || true
    exit 1
}
wait_for() {  # wait_for <seconds> <command...>
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# grep reads the whole listing: an early exit would fail the pipe on SIGPIPE.
shows() { "$names" 2>/dev/null | grep -E $'\t'"$1"'$' >/dev/null; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { ! has_window "$1"; }
focus_window() {
    local wid
    wid=$(window_named "$1")
    [ -n "$wid" ] || fail "no window \"$1\""
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    sleep 0.3
}
# The stored words with their times, and the database's own check.
stored() { "$road" dump 2>/dev/null | awk '$1 == "word" { print $2, $NF } $1 == "integrity" { print }'; }

mkdir -p "$TARNWICK_HOME/config"
# Capture off: the paths typed into the file dialogs are not words to store.
echo '{"hasCompletedOnboarding": true, "captureEnabled": false}' >"$TARNWICK_HOME/config/preferences.json"
"$fill" fill 300 >/dev/null || fail "the history could not be stored"
stored >"$work/before.txt"
[ "$(grep -c '^final=' "$work/before.txt")" -eq 300 ] || { head "$work/before.txt"; fail "the history is not readable"; }
grep -qx 'integrity ok' "$work/before.txt" || fail "the stored history is not sound"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wait_for 30 has_window Tarnwick || fail "the window did not appear"
wait_for 30 grep -qs database_ready "$crumbs" || fail "the database did not open"
focus_window Tarnwick
xdotool key --clearmodifiers ctrl+7
wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"

# Export: the passphrase twice, then the path typed into the file dialog.
"$press" Export || fail "\"Export\" could not be pressed"
wait_for 10 has_window 'Set Export Passphrase' || fail "no export passphrase sheet"
focus_window 'Set Export Passphrase'
xdotool type --delay 20 "$passphrase"
xdotool key Tab
xdotool type --delay 20 "$passphrase"
"$press" Export --in 'Set Export Passphrase' || fail "the sheet's \"Export\" could not be pressed"
wait_for 10 has_window 'Export Typing Data' || fail "no file dialog for the export"
focus_window 'Export Typing Data'
xdotool key ctrl+a
xdotool type --delay 10 "$exported"
xdotool key Return
wait_for 60 shows Exported || fail "the export did not finish: $("$names" | grep -iE 'export|error' | head)"
[ -s "$exported" ] || fail "no export file"
for word in $(grep -oE '^final=[a-z]{6,}' "$work/before.txt" | cut -d= -f2 | head -n 5); do
    grep -qaF "$word" "$exported" && fail "the export holds the word '$word' in the clear"
done
echo "export: passphrase twice, path typed, $(stat -c %s "$exported") bytes written"

# Each bad import: chosen in the file dialog, confirmed, its passphrase
# entered; the sheet shows the error and stays until cancelled.
head -c 12 "$exported" >"$work/cut.tarnwick"
cp "$exported" "$work/flipped.tarnwick"
size=$(stat -c %s "$exported")
offset=$((size - 40))
byte=$(od -An -tu1 -j "$offset" -N1 "$exported" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$work/flipped.tarnwick" bs=1 seek="$offset" conv=notrunc status=none
cmp -s "$exported" "$work/flipped.tarnwick" && fail "the byte was not flipped"

import_fails() {  # file passphrase expected-error
    local file=$1 secret=$2 expected=$3
    focus_window Tarnwick
    timeout 30 "$press" Import || fail "\"Import\" could not be pressed"
    wait_for 10 has_window 'Import Typing Data' || fail "no file dialog for the import"
    focus_window 'Import Typing Data'
    xdotool key ctrl+a
    xdotool type --delay 10 "$file"
    xdotool key Return
    # xdotool matches titles as regular expressions.
    wait_for 10 has_window 'Replace current typing data\?' || fail "no replace confirmation for $file"
    timeout 30 "$press" Import --in 'Replace current typing data?' || fail "the confirmation's \"Import\" could not be pressed"
    wait_for 10 has_window 'Enter Passphrase' || fail "no import passphrase sheet"
    focus_window 'Enter Passphrase'
    xdotool type --delay 20 "$secret"
    timeout 30 "$press" Import --in 'Enter Passphrase' || fail "the sheet's \"Import\" could not be pressed"
    wait_for 60 shows "$expected" || fail "\"$expected\" not shown for $file: $("$names" | grep -iE 'passphrase|corrupt|import' | head)"
    has_window 'Enter Passphrase' || fail "the sheet closed on a failed import"
    timeout 30 "$press" Cancel --in 'Enter Passphrase' || fail "the sheet's \"Cancel\" could not be pressed"
    wait_for 10 no_window 'Enter Passphrase' || fail "the sheet stayed open after Cancel"
    shows Imported && fail "a failed import reported success"
    echo "import of $(basename "$file"): \"$expected\""
}
import_fails "$exported" "not the export passphrase" 'Incorrect passphrase\. Try again\.'
import_fails "$work/cut.tarnwick" "$passphrase" 'The export file is incomplete or corrupted\.'
# AES-GCM cannot tell a changed file from a wrong key.
import_fails "$work/flipped.tarnwick" "$passphrase" 'Incorrect passphrase\. Try again\.'

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"

stored >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >/dev/null || {
    diff "$work/before.txt" "$work/after.txt" | head
    fail "the failed imports changed the stored words"
}
leftovers=$(find "$TARNWICK_HOME" \( -name 'import-safety' -o -name '*.pre-import*' \) 2>/dev/null)
[ -z "$leftovers" ] || fail "a failed import left a safety copy: $leftovers"
echo "every word still stored, the database sound, no safety copy"
