#!/usr/bin/env bash
# The Keyboard tab going away under its open diagnosis panel, on the real
# program: select E, rest the pointer on its accuracy figure until the
# diagnosis shows, press Ctrl+4 (the tab is torn down under the pointer), then
# activate another program's window. The program lives on, the panel is gone
# with its tab and no window of the program but the main one is mapped; the
# sequence runs ROUNDS times (default 5). The diagnosis also goes with the
# tab on Ctrl+6 and a click, and when another window becomes active while the
# pointer rests on the figure; then SIGTERM exits 0.
#   keyboard_panel_teardown.sh <tarnwick> <keyboard_probe> <accessible_names> <floating_window> [rounds]
set -euo pipefail
app=$1 probe=$2 names=$3 other=$4 rounds=${5:-5}
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid= other_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
alive() { kill -0 "$app_pid" 2>/dev/null; }
wait_for_name() {  # <pattern> [tries]
    for _ in $(seq 1 "${2:-100}"); do
        # grep reads all of it: one that stops at the first match would leave
        # the writer without a reader, which pipefail counts as no match.
        "$names" 2>/dev/null | grep -- "$1" >/dev/null && return 0
        alive || fail "round ${round:-0}: the program died (waiting for: $1)"
        sleep 0.2
    done
    return 1
}
# The program's mapped windows other than its main window: the desktop's
# clients that carry its process id.
other_mapped() {
    local w
    for w in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*'); do
        [ $((w)) -eq "$wid" ] && continue
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep "= $app_pid\$" >/dev/null || continue
        xwininfo -id "$w" 2>/dev/null | grep IsViewable >/dev/null && echo $((w))
    done
    return 0
}

setxkbmap us 2>/dev/null || true
mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" seed >/dev/null || fail "the key statistics could not be stored"

"$other" --other-window >/dev/null 2>&1 & other_pid=$!
"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wid= owid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
    owid=$(xdotool search --onlyvisible --name '^Tarnwick other program$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && [ -n "$owid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"
[ -n "$owid" ] || fail "the other program's window did not appear"
# The other window sits beside the program's, so the pointer never rests on it.
xdotool windowmove "$owid" 1000 600 2>/dev/null || true

# Ctrl+3, select E and rest on its accuracy figure until its diagnosis shows
# in a window of its own.
open_diagnosis() {
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    xdotool key --clearmodifiers ctrl+3
    wait_for_name $'\tKeyboard heat map$' || fail "round $round: the Keyboard tab shows no heat map"
    found=0
    for _ in $(seq 1 10); do
        xdotool key e
        wait_for_name '12 slips / 120' 15 && { found=1; break; }
    done
    [ $found -eq 1 ] || fail "round $round: pressing e shows no details of the E key"
    read -r x y w h <<<"$("$names" --extents 2>/dev/null | awk -F'\t' '$2 == "push button" && $3 == "Accuracy" { print $4; exit }')"
    [ -n "${h:-}" ] || fail "round $round: the accuracy figure has no place on the screen"
    # Rest on the figure: the panel opens after the pointer has stayed a moment.
    xdotool mousemove $((x + w / 2 - 3)) $((y + h / 2))
    sleep 0.1
    xdotool mousemove $((x + w / 2)) $((y + h / 2))
    wait_for_name $'\tDiagnosis of e$' 50 || fail "round $round: resting on the accuracy figure shows no diagnosis"
    mapped=
    for _ in $(seq 1 20); do
        mapped=$(other_mapped)
        [ -n "$mapped" ] && break
        sleep 0.1
    done
    [ -n "$mapped" ] || fail "round $round: no panel window is mapped while the diagnosis shows"
}

for round in $(seq 1 "$rounds"); do
    open_diagnosis
    xdotool key --clearmodifiers ctrl+4
    sleep 0.5
    alive || fail "round $round: the program died on leaving the Keyboard tab"
    xdotool windowactivate --sync "$owid" 2>/dev/null || xdotool windowfocus --sync "$owid" || true
    sleep 0.8
    alive || fail "round $round: the program died when another window became active"
    [ -z "$(other_mapped)" ] || fail "round $round: a panel window outlived the Keyboard tab ($(other_mapped | tr '\n' ' '))"
    xdotool mousemove 1100 700
done

# The panel goes with its tab for the Training tab too, and with its window's
# activation while the pointer still rests on the figure.
round=training
open_diagnosis
xdotool key --clearmodifiers ctrl+6
sleep 0.5
xdotool mousemove 700 400 click 1
sleep 0.5
[ -z "$(other_mapped)" ] || fail "the diagnosis outlived the Keyboard tab on the Training tab"
round=deactivation
open_diagnosis
xdotool windowactivate --sync "$owid" 2>/dev/null || xdotool windowfocus --sync "$owid" || true
sleep 0.8
alive || fail "the program died when another window became active under its diagnosis"
[ -z "$(other_mapped)" ] || fail "the diagnosis stayed when another window became active"
xdotool mousemove 1100 700

alive || fail "the program died"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "the Keyboard tab went away under its diagnosis panel $rounds times, and the panel went with Ctrl+6 and with another window's activation: no crash, no panel left, SIGTERM exits 0"
