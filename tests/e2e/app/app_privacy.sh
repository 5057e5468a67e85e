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
. "$(dirname "$0")/app_start.sh"
. "$(dirname "$0")/../lib/activate_window.sh"
. "$(dirname "$0")/../lib/accessibility_registry.sh"
app=$1 road=$2 window=$3 locker=$4
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export XDG_DATA_HOME=$work/data
pids=()
cleanup() {
    exec 4>&- 5>&- 2>/dev/null || true
    [ -n "${registry:-}" ] && kill -CONT "$registry" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

mkdir -p "$TARNWICK_HOME/config" "$XDG_DATA_HOME/applications"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
cat >"$XDG_DATA_HOME/applications/org.keepassxc.KeePassXC.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=KeePassXC
Exec=keepassxc
StartupWMClass=keepassxc
ENTRY

# open_window <title> [args...]: starts a window, prints its id
open_window() {
    local title=$1 wid=""
    shift
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" --title "$title" "$@" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "window '$title' did not appear"
    echo "$wid"
}
activate() { activate_window "$1" || fail "window $1 did not become the active window"; sleep 1.5; }

editor=$(open_window 'Tarnwick editor')
slow=$(open_window 'Tarnwick slow' --block-after-tab 1500)
private=$(open_window 'New Tab — Mozilla Firefox Private Browsing')
xdotool set_window --classname firefox --class firefox "$private"
vault=$(open_window 'Passwords - KeePassXC')
xdotool set_window --classname keepassxc --class KeePassXC "$vault"
activate "$editor"

# The capture road of the program, which opens no window of its own, starts
# while the editor has the focus; typed there without moving the focus, the
# words are stored.
mkfifo "$work/road.in"
"$road" run <"$work/road.in" >"$work/road.out" 2>"$work/road.err" & road_pid=$!
pids+=($road_pid)
exec 5>"$work/road.in"
for _ in $(seq 1 600); do grep -qE '^(ready|capture unavailable)$' "$work/road.out" && break; sleep 0.1; done
grep -q '^ready$' "$work/road.out" || { cat "$work/road.out"; fail "the capture road did not start"; }
# Capture stays paused until it has found and confirmed the focus it never saw
# move; on a busy desktop that can take more than one search.
for _ in $(seq 1 300); do [ "$(grep '^status ' "$work/road.out" | tail -n 1)" = "status active" ] && break; sleep 0.1; done
[ "$(grep '^status ' "$work/road.out" | tail -n 1)" = "status active" ] || { cat "$work/road.out"; fail "capture did not settle on the editor focused before start"; }
prefocused='sunrise harbor lantern meadow pebble violet'
xdotool type --delay 90 "$prefocused "
for _ in $(seq 1 100); do grep -q '^durable violet$' "$work/road.out" && break; sleep 0.1; done
echo quit >&5
exec 5>&-
for _ in $(seq 1 100); do grep -q '^stopped$' "$work/road.out" && break; sleep 0.1; done
for word in $prefocused; do
    grep -q "^durable $word\$" "$work/road.out" || { cat "$work/road.out"; fail "'$word' typed into the editor focused before start was not stored"; }
done

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window
sleep 3

# A program busy after Tab: the password lands in its password field. The
# program's accessibility bridge hands each key on only once the registry has
# answered about it; in some rounds the registry is paused, as one starved on
# a loaded desktop is slow, while Tab and the password are typed.
registry=$(accessibility_registry) || fail "the accessibility registry was not found"
activate "$slow"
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
    sleep 2.2
    xdotool key shift+Tab
    sleep 0.6
done

# An idle window: a click into its text field, then typing at once.
activate "$editor"
eval "$(xdotool getwindowgeometry --shell "$editor")"
xdotool mousemove --window "$editor" 200 20 click 1
xdotool type --delay 90 'quick brown fox jumps '
sleep 1

# A locker grabs the keyboard; its password is typed while it holds the grab.
mkfifo "$work/locker.in"
"$locker" <"$work/locker.in" >"$work/locker.out" 2>&1 & pids+=($!)
exec 4>"$work/locker.in"
for _ in $(seq 1 100); do grep -q '^locked$' "$work/locker.out" && break; sleep 0.1; done
grep -q '^locked$' "$work/locker.out" || fail "the locker did not take the keyboard"
sleep 0.5
xdotool type --delay 60 'zqxlockpw '
xdotool key Return
sleep 1
echo >&4
exec 4>&-
for _ in $(seq 1 100); do grep -q '^unlocked$' "$work/locker.out" && break; sleep 0.1; done
grep -q '^unlocked$' "$work/locker.out" || fail "the locker did not let go"
sleep 2
xdotool type --delay 90 'resumed after unlocking '
sleep 1

activate "$private"
xdotool type --delay 90 'zqxprivate browsing words '
sleep 1
activate "$vault"
xdotool type --delay 90 'zqxvault master words '
sleep 1
activate "$editor"
xdotool type --delay 90 'closing line here '
sleep 2

kill -TERM "$app_pid"
for _ in $(seq 1 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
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
