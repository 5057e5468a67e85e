#!/usr/bin/env bash
# The real program in an X11 session while xterm, which is not on the
# accessibility bus, has the focus and is typed into: the title bar's chip
# soon reads "Paused: not visible in this program" rather than checking the
# field for as long as xterm is in front, its whole text fits the chip, and
# nothing typed there is stored. Back in the program's own window the chip
# goes. Its description says why. The title bar is kept as e2e-off-bus-chip.png.
#   off_bus_chip.sh <tarnwick> <capture_road> <accessible_names> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/../lib/pictures.sh"
app=$1 road=$2 names=$3 shot=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
command -v xterm >/dev/null || fail "xterm is not installed (scripts/bootstrap installs it)"
chip='Paused: not visible in this program'
mkdir -p "$shots"
preferences

start_program
await_capture_and_window
wait_for 30 has_name Tarnwick || fail "the program's window is not on the accessibility bus"

xterm -T 'e2e xterm' -geometry 60x10+420+300 -e sh -c 'cat >/dev/null' &
owned $!
wait_for 10 has_window 'e2e xterm' || fail "xterm did not appear"
term=$(window_titled 'e2e xterm')
activate "$term"
xdotool type --delay 60 "offbus words typed where no field is seen "
wait_for 10 has_name "$chip" || fail "no \"$chip\" chip while xterm has the focus; chips: $(tree | grep -i 'paused')"
xdotool type --delay 60 "more offbus words "
has_name "$chip" || fail "the chip left while typing went on in xterm"
echo "xterm in front: the chip reads \"$chip\""
# Screen readers hear why: the chip's description gives the reason.
why=$(tree --descriptions | awk -F'\t' -v t="$chip" '$3 == t { print $4; exit }')
contains "$why" -F "records nothing typed here" || fail "the chip's description gives no reason: '$why'"
echo "its description: $why"

# The whole text on the chip: the chip is as wide as its text needs and the
# title bar gives it that room.
read -r cx _ cw _ <<<"$(tree --extents | awk -F'\t' -v t="$chip" '$3 == t { print $4; exit }')"
[ "${cw:-0}" -gt 0 ] || fail "the chip has no place on the screen"
read -r wx _ <<<"$(xdotool getwindowgeometry --shell "$wid" | awk -F= '$1 == "X" || $1 == "Y" { printf "%s ", $2 }')"
"$shot" "$wid" "$shots/e2e-off-bus-chip.png" 0 0 800 70 >/dev/null || fail "no picture of the title bar"
[ $((cx - wx + cw)) -le 800 ] || fail "the chip runs out of the window"

activate "$wid"
wait_for 10 lacks_name "$chip" || fail "the chip stayed in the program's own window"
echo "the program's own window: the chip is gone"

stop_program
"$road" dump >"$work/words.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "the database could not be read"; }
grep -q offbus "$work/words.txt" && fail "words typed in xterm were stored: $(grep offbus "$work/words.txt")"
echo "nothing typed in xterm is stored"
