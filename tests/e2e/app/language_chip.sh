#!/usr/bin/env bash
# The language suggestion chip of the real program, as a screen reader meets
# it: French typed in another program brings up "French detected", whose Add
# and Dismiss are named buttons of the accessibility tree; pressing Add (as
# assistive technology does) turns it into "French added" with Undo, Undo
# takes it away, and after more French the suggestion's Dismiss declines
# French for good. The chip is pictured in the window, with and without a
# compositor.
#   language_chip.sh <tarnwick> <test_window> <accessible_names> <accessible_press> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 window=$2 names=$3 press=$4 shot=$5 pictures=$6
mkdir -p "$pictures"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() {
    tree | grep -v -i 'capture test' | head -40 || true
    tail -20 "$program_log.err" 2>/dev/null || true
}
# names_have <pattern>: a line of the accessibility tree matches the extended pattern.
names_have() { contains "$(tree)" -E "$1"; }
gone() { ! names_have "$1"; }

preferences
start_test_window
start_program
await_capture_and_window

# Focus moves once so the accessibility bus reports the field.
focus_text_field
french() { xdotool type --delay 90 'toujours beaucoup pourquoi maintenant quelque jamais chose homme nous avec leur elle '; }

french
wait_for 20 names_have $'\tFrench detected$' || fail "no French suggestion after French typing"
names_have $'\tpush button\tAdd$' || fail "the chip's Add is not a named button"
names_have $'\tpush button\tDismiss$' || fail "the chip's dismiss button is not a named button"
app_wid=$wid
activate "$app_wid"
sleep 0.5
picture "$app_wid" "$pictures/language-chip-e2e.png"
start_compositor
screen_picture "$pictures/language-chip-e2e-composited.png"
stop_compositor
"$press" Add || fail "Add could not be pressed"
wait_for 10 names_have $'\tFrench added$' || fail "pressing Add did not add French"
names_have $'\tpush button\tUndo$' || fail "the added chip's Undo is not a named button"
"$press" Undo || fail "Undo could not be pressed"
wait_for 10 gone $'\tFrench added$' || fail "Undo left the chip"

# Undone, French may be suggested again; this time it is declined for good.
activate "$test_wid"
french
wait_for 20 names_have $'\tFrench detected$' || fail "no second French suggestion"
"$press" Dismiss || fail "Dismiss could not be pressed"
wait_for 10 gone $'\tFrench detected$' || fail "Dismiss left the chip"
stop_program
grep -q '"dismissedDetectionLanguages": *\[[^]]*"fr"' "$prefs" || fail "French is not declined in preferences.json: $(cat "$prefs")"
echo "the language chip's Add, Undo and Dismiss are named buttons a screen reader presses: French added, undone, then declined"
