#!/usr/bin/env bash
# Types into our own test window with xdotool and checks what the capture
# platform layer reported: every key of the normal field with its key code,
# character and application id; the password field as secure input; layout
# switches with setxkbmap, with the characters following the layout.
#   typing.sh <capture_probe> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
probe=$1 window=$2
out=$work/probe.txt
at_exit 'exec 3>&-'
failure_details() { echo "--- probe output ---"; cat "$out"; }

# await <extended regex> [seconds]: until a probe line matches
await() {
    wait_for "${2:-20}" grep -qE -- "$1" "$out" || fail "no probe line matching: $1"
}

# await_count <extended regex> <n>: until n probe lines match
lines_matching() { local n; n=$(grep -cE -- "$1" "$out") || true; [ "${n:-0}" -ge "$2" ]; }
await_count() {
    wait_for 20 lines_matching "$1" "$2" || fail "fewer than $2 probe lines matching: $1"
}

# focus_until <extended regex> <keys...>: the focus line is there, or the keys
# move the focus away and back until the accessibility bus reports it (a slow
# bus may miss a move).
line_since() { contains "$(tail -n +$(($1 + 1)) "$out")" -E -- "$2"; }
focus_until() {
    local pattern=$1 start
    shift
    wait_for 3 grep -qE -- "$pattern" "$out" && return 0
    for _ in $(seq 1 10); do
        start=$(wc -l <"$out")
        xdotool key --delay 150 "$@"
        wait_for 3 line_since "$start" "$pattern" && return 0
    done
    fail "no probe line matching: $pattern"
}
# The key-down lines of the probe so far.
downs() { grep -E '^key down ' "$out" || true; }

mkfifo "$work/in"
"$probe" <"$work/in" >"$out" 2>&1 &
owned $!
exec 3>"$work/in"
await '^ready$'
await '^permission trusted=1'

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 3>&- &
owned $!
wait_for 30 has_window 'Tarnwick capture test' || fail "the test window did not appear"  # a loaded desktop can take a while to map it
wid=$(window_titled 'Tarnwick capture test')
activate_window "$wid" || fail "the test window did not become the active window"
await '^window app="tarnwick_capture_test_window"'
focus_until '^focus state=resolved .*role="text" password=0' Tab Tab

# The normal field: every key, in order, with its code, text and application.
text='Hello, World 42!'
xdotool type --delay 15 "$text"
await 'key up code=18 .*text="1"'  # the key of "!", released after Shift
downs=$(downs)
typed=$(sed -nE 's/^key down .* text="([^"]*)" app=.*/\1/p' <<<"$downs" | tr -d '\n')
[ "$typed" = "$text" ] || fail "typed '$typed', expected '$text'"
codes=$(sed -nE 's/^key down code=([0-9]+) .*/\1/p' <<<"$downs" | tr '\n' ' ')
expected="4 14 37 37 31 43 49 13 31 15 37 2 49 21 19 18 "
[ "$codes" = "$expected" ] || fail "key codes '$codes', expected '$expected'"
[ -n "$(downs)" ] && contains "$(downs)" -v 'app="tarnwick_capture_test_window"' && fail "a key without the application id"
contains "$(downs)" 'secure=1' && fail "the normal field counted as secure"
grep -qE '^key down code=4 .*flags=0x20000 .*text="H"' "$out" || fail "Shift not in the flags of H"
echo "normal field: $(wc -l <<<"$downs") keys with codes, text and application"

# The password field: recognised through accessibility, and secure input.
focus_until '^focus state=resolved .*role="password text" password=1 .*window="Tarnwick capture test"' Tab
await '^secure locked=0 prompt=0 password=1'
before=$(grep -c '^key down ' "$out")
xdotool type --delay 15 'pw'
await_count 'key up code=13 ' 2   # the W of the first text, then this w
contains "$(downs | tail -n +$((before + 1)))" 'secure=0' && fail "a password key not marked secure"
echo "password field: secure"

# Layouts: the id and the characters follow setxkbmap.
setxkbmap de
await '^layout id=com.apple.keylayout.German mapped=1 .* y="z"'
xdotool key z
await '^key down code=16 .*text="z"'   # the key in the place of y types z
xdotool key dead_acute e
await '^key down code=24 .*text=""'    # the accent key itself types nothing yet
await '^key down code=14 .*text="é"'   # composed with the next key
setxkbmap ru
await '^layout id=xkb:ru mapped=0'
setxkbmap us
await '^layout id=com.apple.keylayout.US mapped=1 .* y="y"' 
xdotool key z
await '^key down code=6 .*text="z"'
echo "layouts: German (with a dead key), Russian (unmapped) and US followed"

exec 3>&-
await '^stopped$'
echo "PASS"
