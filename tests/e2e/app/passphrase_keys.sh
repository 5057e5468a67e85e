#!/usr/bin/env bash
# The keys of the import's dialogs in the real program's Settings tab. A file
# chosen for import asks "Replace current typing data?": Return there keeps
# the data (Cancel is the default) and asks for no passphrase. Chosen again and
# confirmed with Import, the passphrase sheet takes Return as nothing, with
# its field empty or filled: only its Import button submits, and the file, too
# short for an export, is refused in the sheet. Escape closes the sheet.
# SIGTERM exits 0.
#   passphrase_keys.sh <tarnwick> <accessible_names> <accessible_press> <window_shot> <screenshot folder>
set -euo pipefail
app=$1 names=$2 press=$3 shot=$4 shots=$5
. "$(dirname "$0")/program_keys.sh"

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { ! has_window "$1"; }
focus_window() {
    local window
    window=$(window_named "$1")
    [ -n "$window" ] || fail "no window \"$1\""
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 0.3
}
# Import, the file typed into the file dialog, up to the question whether to replace the data.
choose_file() {
    focus_window Tarnwick
    timeout 30 "$press" Import || fail "\"Import\" could not be pressed"
    wait_for 10 has_window 'Import Typing Data' || fail "no file dialog for the import"
    focus_window 'Import Typing Data'
    xdotool key ctrl+a
    xdotool type --delay 10 "$file"
    xdotool key Return
    # xdotool matches titles as regular expressions.
    wait_for 10 has_window 'Replace current typing data\?' || fail "no replace confirmation"
    focus_window 'Replace current typing data\?'
}

mkdir -p "$shots"
# Capture off: the path typed into the file dialog is not a word to store.
preferences '{"hasCompletedOnboarding": true, "captureEnabled": false}'
file=$work/not-an-export.tarnwick
printf 'these bytes are no export of typing data\n' >"$file"

launch
wait_for 30 grep -qs database_ready "$crumbs" || fail "the database did not open"
xdotool key --clearmodifiers ctrl+7
wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"

choose_file
xdotool key Return
wait_for 10 no_window 'Replace current typing data\?' || fail "Return did not answer the replace question"
sleep 1
has_window 'Enter Passphrase' && fail "Return on \"Replace current typing data?\" chose Import, not Cancel"
echo "Return on \"Replace current typing data?\" keeps the data"

choose_file
timeout 30 "$press" Import --in 'Replace current typing data?' || fail "the question's \"Import\" could not be pressed"
wait_for 10 has_window 'Enter Passphrase' || fail "no import passphrase sheet"
focus_window 'Enter Passphrase'
xdotool key Return
sleep 1
tree | grep -qE $'\t(The export file is|Passphrase must)' && fail "Return with the passphrase field empty submitted it"
xdotool type --delay 20 "a passphrase long enough"
xdotool key Return
sleep 1
tree | grep -qE $'\t(The export file is|Passphrase must)' && fail "Return after the passphrase submitted it"
echo "Return in the import passphrase sheet submits nothing"
timeout 30 "$press" Import --in 'Enter Passphrase' || fail "the sheet's \"Import\" could not be pressed"
wait_for 30 shows 'The export file is incomplete or corrupted\.' ||
    fail "Import after the passphrase did not import: $(tree | grep -iE 'passphrase|export|import' | head)"
"$shot" "$(window_named 'Enter Passphrase')" "$shots/e2e-passphrase-import.png" >/dev/null || fail "no picture of the sheet"
echo "the sheet's Import submits the passphrase"
xdotool key Escape
wait_for 10 no_window 'Enter Passphrase' || fail "Escape did not close the passphrase sheet"
echo "Escape closes the passphrase sheet"
quit
