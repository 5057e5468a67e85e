#!/usr/bin/env bash
# The main window's shell on a real X server with a window manager, driven
# with xdotool: Ctrl+3 with a text field focused selects the Keyboard tab and
# types nothing; holding Ctrl shows the sidebar's digit badges; a resize
# request leaves the content at 800 × 500. Then the real program, with
# onboarding complete: its window opens on the dashboard, Ctrl+3 switches the
# toolbar title to "Keyboard", and it cannot be resized.
#   main_window_shell.sh <shell_window> <tarnwick> <accessible_names>
set -euo pipefail
shell_window=$1
app=$2
names=$3
work=$(mktemp -d)
out=$work/out.txt
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- window output ---"; cat "$out" 2>/dev/null; exit 1; }
await() {  # <extended regex> [seconds]
    local pattern=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 20; i++)); do
        grep -qE -- "$pattern" "$out" && return 0
        sleep 0.05
    done
    fail "no line matching: $pattern"
}
find_window() {  # <title regex> -> window id
    local wid=""
    for _ in $(seq 1 150); do
        wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}
# size <window id>: the window's client size as WxH
size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

"$shell_window" >"$out" 2>"$work/err" & pids+=($!)
await '^ready$'
wid=$(find_window '^Tarnwick shell test$') || fail "the shell window did not appear"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 0.3

xdotool key --clearmodifiers ctrl+3
await '^tab keyboard$'
sleep 0.3
grep -q '^field' "$out" && fail "Ctrl+3 typed into the focused text field"
echo "Ctrl+3 in a text field: the Keyboard tab, nothing typed"
xdotool type --delay 20 ab
await '^field ab$'
echo "plain typing still reaches the field"

xdotool keydown ctrl
await '^badges on$'
xdotool keyup ctrl
await '^badges off$'
echo "holding Ctrl shows the digit badges; releasing hides them"

before=$(size "$wid")
xdotool windowsize "$wid" 1200 900
sleep 1
after=$(size "$wid")
[ "$before" = "$after" ] || fail "the window was resized from $before to $after"
grep -E '^content ' "$out" | grep -vq '^content 800x500$' && fail "the content left 800x500: $(grep -E '^content ' "$out" | tail -n 1)"
echo "a resize request leaves the window at $after and the content at 800x500"

# The real program.
home=$work/home
mkdir -p "$home/config"
cat >"$home/config/preferences.json" <<'JSON'
{"hasCompletedOnboarding": true}
JSON
TARNWICK_HOME=$home QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >"$work/app.log" 2>&1 & app_pid=$!
pids+=($app_pid)
app_wid=$(find_window '^Tarnwick$') || fail "the program's window did not appear"
title_is() {  # <title>: the toolbar's title label reads it
    for _ in $(seq 1 100); do
        "$names" 2>/dev/null | grep -qE $'\tlabel\t'"$1"'$' && return 0
        sleep 0.1
    done
    return 1
}
title_is Dashboard || fail "the program's toolbar does not read Dashboard; names: $("$names" 2>/dev/null | head -n 30)"
xdotool windowactivate --sync "$app_wid" 2>/dev/null || xdotool windowfocus --sync "$app_wid"
sleep 0.3
xdotool key --clearmodifiers ctrl+3
title_is Keyboard || fail "Ctrl+3 did not switch the program to the Keyboard tab"
echo "the program opens on the dashboard and Ctrl+3 selects Keyboard"
before=$(size "$app_wid")
xdotool windowsize "$app_wid" 1200 900
sleep 1
after=$(size "$app_wid")
[ "$before" = "$after" ] || fail "the program's window was resized from $before to $after"
echo "the program's window keeps $after"
kill -TERM "$app_pid"
wait "$app_pid" || fail "the program did not exit cleanly"
