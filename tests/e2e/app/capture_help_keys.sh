#!/usr/bin/env bash
# The "Typing Capture" help, opened from the Settings tab's Accessibility
# switch, closes with Escape and with Ctrl+W, each pressed for real.
#   capture_help_keys.sh <tarnwick> <accessible_names> <accessible_press>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 press=$3
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
preferences

start_program
await_window
await_database
settings_by_key
for keys in Escape ctrl+w; do
    "$press" Accessibility || fail "the Accessibility switch could not be pressed"
    wait_for 10 has_window 'Typing Capture' || fail "the Accessibility switch opened no help"
    focus_window 'Typing Capture'
    xdotool key --clearmodifiers "$keys"
    wait_for 10 no_window 'Typing Capture' || fail "$keys did not close the Typing Capture help"
    echo "$keys closes the Typing Capture help"
    focus_window Tarnwick
done
stop_program
