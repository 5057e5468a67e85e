#!/usr/bin/env bash
# The real application (onboarding done, no other setting stored) against
# programs that hide what is typed, each with words of its own:
#   - an editor focused before capture started: typed without moving the
#     focus, all six of its words are stored (through the capture road, which
#     shows no window of its own to take the focus);
#   - a program busy for 1.5 s after Tab: Tab, a password and Return typed at
#     once, twenty times, with the accessibility registry paused meanwhile in
#     eight of them: nothing of the passwords is stored;
#   - in an idle window, words typed right after a click are stored, the
#     first one too;
#   - a locker holding a keyboard grab: its password is never stored, and
#     capture resumes by itself when the grab ends, with the first word after;
#   - a private browser window (title marker and window class of a browser);
#   - a password manager installed in the desktop's data folder.
#   app_privacy.sh <tarnwick> <capture_road> <privacy_window> <grab_locker>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 locker=$4
names=$(dirname "$road")/tarnwick_accessible_names  # built beside the other probes
export XDG_DATA_HOME=$work/data
at_exit 'exec 4>&- 5>&-; [ -z "${registry:-}" ] || kill -CONT "$registry"'
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

mkdir -p "$XDG_DATA_HOME/applications"
preferences
cat >"$XDG_DATA_HOME/applications/org.keepassxc.KeePassXC.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=KeePassXC
Exec=keepassxc
StartupWMClass=keepassxc
ENTRY

road_line() { grep -E "$1" "$work/road.out" 2>/dev/null | tail -n 1; }
road_status_active() { [ "$(road_line '^status ')" = "status active" ]; }

editor=$(open_window 'Tarnwick editor')
slow=$(open_window 'Tarnwick slow' --block-after-tab 1500)
private=$(open_window 'New Tab — Mozilla Firefox Private Browsing')
xdotool set_window --classname firefox --class firefox "$private"
vault=$(open_window 'Passwords - KeePassXC')
xdotool set_window --classname keepassxc --class KeePassXC "$vault"
bring "$editor"

# The capture road of the program, which opens no window of its own, starts
# while the editor has the focus; typed there without moving the focus, the
# words are stored.
mkfifo "$work/road.in"
"$road" run <"$work/road.in" >"$work/road.out" 2>"$work/road.err" &
owned $!
exec 5>"$work/road.in"
wait_for 60 grep -qE '^(ready|capture unavailable)$' "$work/road.out" || true
grep -q '^ready$' "$work/road.out" || { cat "$work/road.out"; fail "the capture road did not start"; }
# Capture stays paused until it has found and confirmed the focus it never saw
# move; on a busy desktop that can take more than one search.
wait_for 30 road_status_active || { cat "$work/road.out"; fail "capture did not settle on the editor focused before start"; }
prefocused='sunrise harbor lantern meadow pebble violet'
xdotool type --delay 90 "$prefocused "
wait_for 10 grep -q '^durable violet$' "$work/road.out" || true
echo quit >&5
exec 5>&-
wait_for 10 grep -q '^stopped$' "$work/road.out" || true
for word in $prefocused; do
    grep -q "^durable $word\$" "$work/road.out" || { cat "$work/road.out"; fail "'$word' typed into the editor focused before start was not stored"; }
done

start_program
await_capture_and_window
# The rounds start once the launch's own jobs are over.
wait_for 30 startup_settled || true

# A program busy after Tab: the password lands in its password field. The
# program's accessibility bridge hands each key on only once the registry has
# answered about it; in some rounds the registry is paused, as one starved on
# a loaded desktop is slow, while Tab and the password are typed.
registry=$(accessibility_registry) || fail "the accessibility registry was not found"
bring "$slow"
for round in $(seq -w 1 20); do
    paused=0
    case $((10#$round % 5)) in 1 | 2) paused=1 ;; esac
    echo "round $round: active window '$(xdotool getactivewindow getwindowname 2>&1)', registry paused $paused" >>"$work/rounds.log"
    [ $paused -eq 1 ] && kill -STOP "$registry"
    xdotool key Tab
    xdotool type --delay 15 "zqxpass$round"
    if [ $paused -eq 1 ]; then
        sleep 0.3
        kill -CONT "$registry"
    fi
    xdotool key Return
    sleep 2.2  # the program is busy for 1.5 s after Tab; the next round comes after it
    xdotool key shift+Tab
    sleep 0.6
done

# An idle window: a click into its text field, then typing at once.
bring "$editor"
eval "$(xdotool getwindowgeometry --shell "$editor")"
xdotool mousemove --window "$editor" 200 20 click 1
writes_from_here
xdotool type --delay 90 'quick brown fox jumps '
wait_for 10 written || true

# A locker grabs the keyboard; its password is typed while it holds the grab.
mkfifo "$work/locker.in"
"$locker" <"$work/locker.in" >"$work/locker.out" 2>&1 &
owned $!
exec 4>"$work/locker.in"
wait_for 10 grep -q '^locked$' "$work/locker.out" || fail "the locker did not take the keyboard"
sleep 0.5
xdotool type --delay 60 'zqxlockpw '
xdotool key Return
# The locker holds the grab a second longer: keys that come late would come then.
sleep 1
echo "while the locker holds the keyboard the title bar's chip reads '$(capture_chip)'"
echo >&4
exec 4>&-
wait_for 10 grep -q '^unlocked$' "$work/locker.out" || fail "the locker did not let go"
# Capture resumes by itself: the title bar's chip goes.
wait_for 10 capture_records || true
writes_from_here
xdotool type --delay 90 'resumed after unlocking '
wait_for 10 written || true

# Typed at once into each window, the private one and the password
# manager's, then the editor's closing line.
bring "$private"
xdotool type --delay 90 'zqxprivate browsing words '
sleep 1  # time for the words to be written, were they kept
bring "$vault"
xdotool type --delay 90 'zqxvault master words '
sleep 1  # time for the words to be written, were they kept
bring "$editor"
writes_from_here
xdotool type --delay 90 'closing line here '
wait_for 10 written || true

kill -TERM "$app_pid"
wait_for_exit "$app_pid" || true
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
if grep -qi 'zqx' "$work/dump.txt"; then
    grep -i 'zqx' "$work/dump.txt"
    cat "$work/rounds.log"
    fail "a hidden word was stored"
fi
for word in $prefocused quick brown fox jumps resumed after unlocking closing line here; do
    grep -qE "^word final=$word " "$work/dump.txt" || { grep '^word ' "$work/dump.txt" || true; fail "word '$word' not stored"; }
done
echo "nothing typed into a busy program's password field, a locker, a private window or a password manager was stored; the pre-focused editor (6 of 6), a click-and-type and the first words after the locker and the password manager were"
