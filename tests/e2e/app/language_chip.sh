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
. "$(dirname "$0")/app_start.sh"
app=$1 window=$2 names=$3 press=$4 shot=$5 pictures=$6
mkdir -p "$pictures"
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    "$names" 2>/dev/null | grep -v -i 'capture test' | head -40 || true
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
shows() { "$names" 2>/dev/null | grep -qE "$1"; }
gone() { ! shows "$1"; }
prefs=$TARNWICK_HOME/config/preferences.json

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$prefs"
"$window" >/dev/null 2>&1 & pids+=($!)
wait_for 30 xdotool search --onlyvisible --name '^Tarnwick capture test$' >/dev/null || fail "the test window did not appear"
test_wid=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' | head -n 1)
"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window

# Focus moves once so the accessibility bus reports the field.
xdotool windowactivate --sync "$test_wid" 2>/dev/null || xdotool windowfocus --sync "$test_wid"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 2
french() { xdotool type --delay 90 'toujours beaucoup pourquoi maintenant quelque jamais chose homme nous avec leur elle '; }

french
wait_for 20 shows $'\tFrench detected$' || fail "no French suggestion after French typing"
shows $'\tpush button\tAdd$' || fail "the chip's Add is not a named button"
shows $'\tpush button\tDismiss$' || fail "the chip's dismiss button is not a named button"
app_wid=$(xdotool search --onlyvisible --name '^Tarnwick$' | head -n 1)
xdotool windowactivate --sync "$app_wid" 2>/dev/null || xdotool windowfocus --sync "$app_wid"
sleep 0.5
"$shot" "$app_wid" "$pictures/language-chip-e2e.png" >/dev/null || fail "no picture of the window"
xcompmgr & compositor=$!
pids+=("$compositor")
sleep 1
"$shot" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$pictures/language-chip-e2e-composited.png" >/dev/null ||
    fail "no picture of the screen"
kill "$compositor" 2>/dev/null || true
wait "$compositor" 2>/dev/null || true
"$press" Add || fail "Add could not be pressed"
wait_for 10 shows $'\tFrench added$' || fail "pressing Add did not add French"
shows $'\tpush button\tUndo$' || fail "the added chip's Undo is not a named button"
"$press" Undo || fail "Undo could not be pressed"
wait_for 10 gone $'\tFrench added$' || fail "Undo left the chip"

# Undone, French may be suggested again; this time it is declined for good.
xdotool windowactivate --sync "$test_wid" 2>/dev/null || xdotool windowfocus --sync "$test_wid"
french
wait_for 20 shows $'\tFrench detected$' || fail "no second French suggestion"
"$press" Dismiss || fail "Dismiss could not be pressed"
wait_for 10 gone $'\tFrench detected$' || fail "Dismiss left the chip"
kill -TERM "$app_pid"
wait "$app_pid" || fail "SIGTERM exit status $?"
grep -q '"dismissedDetectionLanguages": *\[[^]]*"fr"' "$prefs" || fail "French is not declined in preferences.json: $(cat "$prefs")"
echo "the language chip's Add, Undo and Dismiss are named buttons a screen reader presses: French added, undone, then declined"
