#!/usr/bin/env bash
# The real program records typing in another window while its Keyboard tab is
# open: E, selected after a few presses, is shown locked with them; typing on
# until E passes 20 presses unlocks it in the open tab within 2 s of the last
# word, with no action in the tab (read through the accessibility tree, the
# window saved as e2e-keyboard-live.png). No key statistics reach the config
# folder; SIGTERM exits 0.
#   keyboard_live.sh <tarnwick> <keyboard_probe> <accessible_names> <test_window> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/app_start.sh"
app=$1 probe=$2 names=$3 window=$4 shots=$5
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
pids=()
app_pid=
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
wait_for_name() {  # <pattern>
    for _ in $(seq 1 100); do
        "$names" 2>/dev/null | grep -q -- "$1" && return 0
        sleep 0.2
    done
    return 1
}
presses_of_selection() {  # the M of "N slips / M" in the key details, or 0
    "$names" 2>/dev/null | sed -n 's/.*\t[0-9]* slips \/ \([0-9]*\)$/\1/p' | head -n 1 | grep . || echo 0
}
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }

setxkbmap us 2>/dev/null || true
mkdir -p "$TARNWICK_HOME/config" "$shots"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"

"$window" >/dev/null 2>&1 & pids+=($!)
typing=
for _ in $(seq 1 300); do
    typing=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' 2>/dev/null | head -n 1 || true)
    [ -n "$typing" ] && break
    sleep 0.1
done
[ -n "$typing" ] || fail "the test window did not appear"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window
tarnwick=$(xdotool search --onlyvisible --name '^Tarnwick$' | head -n 1)
activate "$tarnwick"
xdotool key --clearmodifiers ctrl+3
wait_for_name $'\tKeyboard heat map$' || fail "the Keyboard tab shows no heat map"

# A first few presses of e in the test window (focus moves once so the
# accessibility bus reports the field).
activate "$typing"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 3
xdotool type --delay 110 'warm up first '
sleep 1
xdotool type --delay 110 'we see here '
sleep 2

# E has figures now: pressing e in the tab selects it, still locked.
activate "$tarnwick"
xdotool key e
wait_for_name ' slips / ' || { "$names" | tail -n 40 || true; fail "pressing e shows no figures of the typed E"; }
first=$(presses_of_selection)
[ "$first" -gt 0 ] && [ "$first" -lt 20 ] || fail "E has $first presses after the first words"
"$names" | grep -q $'\tLocked$' || fail "E is not locked with $first presses"

# Typing on in the other window while the tab stays open.
activate "$typing"
xdotool type --delay 110 'the eager bee sees eleven green trees here and there between '
last=$(date +%s%N)
presses=0
while :; do
    presses=$(presses_of_selection)
    [ "$presses" -ge 20 ] && break
    [ $(( ($(date +%s%N) - last) / 1000000 )) -gt 2000 ] && break
    sleep 0.1
done
shown_ms=$(( ($(date +%s%N) - last) / 1000000 ))
[ "$presses" -ge 20 ] || { "$names" | tail -n 40 || true; fail "the open tab shows E with $presses presses 2 s after typing"; }
"$names" | grep -q $'\tLocked$' && fail "E stays locked with $presses presses"
"$probe" grab "$shots/e2e-keyboard-live.png" >/dev/null || fail "no picture of the tab"

if grep -rqs -e 'key_char' -e 'keyboard_startup' -e 'total_presses' "$TARNWICK_HOME/config"; then
    fail "key statistics were written to the config folder"
fi

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
pids=("${pids[0]}")
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "E went from $first to $presses presses in the open Keyboard tab ${shown_ms} ms after the last word; SIGTERM exits 0"
