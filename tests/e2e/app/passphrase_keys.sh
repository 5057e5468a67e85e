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
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 press=$3 shot=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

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
# The sheet's refusal of what was submitted, on the accessibility bus.
refused() { contains "$(tree)" -E $'\t(This is not a valid|The export file is|Passphrase must)'; }

mkdir -p "$shots"
# Capture off: the path typed into the file dialog is not a word to store.
preferences '{"hasCompletedOnboarding": true, "captureEnabled": false}'
file=$work/not-an-export.tarnwick
printf 'these bytes are no export of typing data\n' >"$file"

launch
await_database
xdotool key --clearmodifiers ctrl+7
wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"

choose_file
xdotool key Return
wait_for 10 no_window 'Replace current typing data\?' || fail "Return did not answer the replace question"
# Import would have opened the sheet at once: a second without it is Cancel.
sleep 1
has_window 'Enter Passphrase' && fail "Return on \"Replace current typing data?\" chose Import, not Cancel"
echo "Return on \"Replace current typing data?\" keeps the data"

choose_file
timeout 30 "$press" Import --in 'Replace current typing data?' || fail "the question's \"Import\" could not be pressed"
wait_for 10 has_window 'Enter Passphrase' || fail "no import passphrase sheet"
focus_window 'Enter Passphrase'
# A submitted passphrase is refused at once (this file is no export): a
# second without a refusal is a Return that submitted nothing.
xdotool key Return
sleep 1  # a refusal would show by now
refused && fail "Return with the passphrase field empty submitted it"
xdotool type --delay 20 "a passphrase long enough"
xdotool key Return
sleep 1  # a refusal would show by now
refused && fail "Return after the passphrase submitted it"
echo "Return in the import passphrase sheet submits nothing"
timeout 30 "$press" Import --in 'Enter Passphrase' || fail "the sheet's \"Import\" could not be pressed"
wait_for 30 shows 'This is not a valid Tarnwick export file\.' ||
    fail "Import after the passphrase did not import: $(tree | grep -iE 'passphrase|export|import' | head)"
picture "$(window_titled 'Enter Passphrase')" "$shots/e2e-passphrase-import.png"
echo "the sheet's Import submits the passphrase"
xdotool key Escape
wait_for 10 no_window 'Enter Passphrase' || fail "Escape did not close the passphrase sheet"
echo "Escape closes the passphrase sheet"
stop_program
