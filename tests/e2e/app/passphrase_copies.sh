#!/usr/bin/env bash
# The passphrase of an import in the real program's memory: the data exported
# with a passphrase from the Settings tab, the program started afresh, the
# export imported with that passphrase. Twenty seconds after the import has
# finished, no copy of the passphrase is left in the program's memory, neither
# as UTF-8 nor as UTF-16 (the text of the field it was typed into).
#   passphrase_copies.sh <tarnwick> <history_fill> <accessible_names> <accessible_press> <key_copies>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 fill=$2 names=$3 press=$4 copies=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
passphrase="Quiet harbour lantern 4417"
exported=$work/typing.tarnwick

# Capture off: the paths and the passphrase typed are not words to store.
preferences '{"hasCompletedOnboarding": true, "captureEnabled": false}'
"$fill" fill 50 >/dev/null || fail "the history could not be stored"
settings_tab() {
    start_program
    await_window
    await_database
    settings_by_key
}
choose_in_file_dialog() {  # <title> <path>
    wait_for 10 has_window "$1" || fail "no file dialog \"$1\""
    focus_window "$1"
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
}

settings_tab
timeout 30 "$press" Export || fail "\"Export\" could not be pressed"
passphrase_twice 'Set Export Passphrase' "$passphrase" export
timeout 30 "$press" Export --in 'Set Export Passphrase' || fail "the sheet's \"Export\" could not be pressed"
choose_in_file_dialog 'Export Typing Data' "$exported"
wait_for 60 has_name Exported || fail "the export did not finish: $(tree | grep -iE 'export|error' | head)"
stop_program

# A fresh start: only the import has seen the passphrase.
settings_tab
timeout 30 "$press" Import || fail "\"Import\" could not be pressed"
choose_in_file_dialog 'Import Typing Data' "$exported"
wait_for 10 has_window 'Replace current typing data\?' || fail "no replace confirmation"
timeout 30 "$press" Import --in 'Replace current typing data?' || fail "the confirmation's \"Import\" could not be pressed"
wait_for 10 has_window 'Enter Passphrase' || fail "no import passphrase sheet"
focus_window 'Enter Passphrase'
xdotool type --delay 20 "$passphrase"
timeout 30 "$press" Import --in 'Enter Passphrase' || fail "the sheet's \"Import\" could not be pressed"
wait_for 60 has_name Imported || fail "the import did not finish: $(tree | grep -iE 'passphrase|corrupt|import' | head)"
sleep 20
found=$("$copies" text "$app_pid" "$passphrase") || fail "the program's memory could not be read"
echo "20 s after the import: $(tr '\n' ' ' <<<"$found")"
[ "$found" = $'utf8 0\nutf16 0' ] || fail "copies of the passphrase are left in memory"
stop_program
echo "no copy of the import's passphrase is left in memory"
