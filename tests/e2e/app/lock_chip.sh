#!/usr/bin/env bash
# The real application in an X11 session while a screen locker runs on its
# display (a process of a locker's name): the title bar's chip reads "Paused:
# session locked", and it goes once the locker ends. A locker of another
# display leaves the chip alone.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1
names=$2
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
preferences

start_program
await_capture
wait_for 30 has_name Tarnwick || fail "the program's window is not on the accessibility bus"
locked_chip() { has_name 'Paused: session locked'; }

cp "$(command -v sleep)" "$work/i3lock"
env DISPLAY=:9999 "$work/i3lock" 60 &
elsewhere=$!
owned $elsewhere
sleep 2  # more than one look for lockers: the chip must not come
locked_chip && fail "a locker of another display paused capture"
kill "$elsewhere"

"$work/i3lock" 60 &
locker=$!
owned $locker
wait_for 10 locked_chip || fail "no \"Paused: session locked\" chip while a screen locker runs; names: $(tree | grep -i paused)"
echo "a screen locker on the display: the chip reads \"Paused: session locked\""
kill "$locker"
wait_for 10 lacks_name 'Paused: session locked' || fail "the lock chip stayed after the locker ended"
echo "the locker ended: the chip is gone"
stop_program "the program's SIGTERM"
