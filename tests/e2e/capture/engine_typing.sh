#!/usr/bin/env bash
# Types into our own test window with xdotool and checks what the capture
# engine published: the normal field's keys in order; nothing from the
# password field, with the status "Paused: secure field"; nothing from an
# excluded application.
#   engine_typing.sh <capture_engine> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
engine=$1 window=$2
out=$work/engine.txt
at_exit 'exec 3>&-'
failure_details() { echo "--- engine output ---"; cat "$out"; }

mark=0
setmark() { mark=$(wc -l <"$out"); }
since() { tail -n +$((mark + 1)) "$out"; }
# await <extended regex> [seconds]: until a line after the mark matches
since_has() { contains "$(since)" -E -- "$1"; }
await() {
    wait_for "${2:-20}" since_has "$1" || fail "no line matching: $1"
}
# quiet: until the engine printed nothing new for half a second (at most 10 s)
quiet() {
    local before i
    for ((i = 0; i < 20; i++)); do
        before=$(wc -l <"$out")
        sleep 0.5
        [ "$(wc -l <"$out")" = "$before" ] && return 0
    done
}
downs() { since | sed -nE 's/^key down code=[0-9]+ text="([^"]*)" .*/\1/p' | tr -d '\n'; }

mkfifo "$work/in"
"$engine" <"$work/in" >"$out" 2>&1 &
owned $!
exec 3>"$work/in"
await '^ready$'

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 3>&- &
owned $!
wait_for 30 has_window 'Tarnwick capture test' || fail "the test window did not appear"  # a loaded desktop can take a while to map it
wid=$(window_titled 'Tarnwick capture test')
activate "$wid"
await '^status case=active '
quiet

# The normal field: every key, in order.
setmark
text='Hello world 42'
xdotool type --delay 20 "$text"
await 'key up code=19 '  # the key of "2"
[ "$(downs)" = "$text" ] || fail "published '$(downs)', expected '$text'"
key_downs=$(since | grep -E '^key down ' || true)
[ -n "$key_downs" ] && contains "$key_downs" -v 'app="tarnwick_capture_test_window"' && fail "a key without the application id"
echo "normal field: the keys in order"

# The password field: nothing, and the status says why.
setmark
xdotool key Tab
await '^status case=secureField text="Paused: secure field"'
setmark
xdotool type --delay 20 'secret'
sleep 1  # time for the keys to be published, were they
since_has '^key ' && fail "a key of the password field was published"
echo "password field: nothing published, paused for the secure field"

# Back to the normal field, then exclude the application.
xdotool key Tab
await '^status case=active '
quiet
echo "exclude tarnwick_capture_test_window" >&3
await '^status case=excludedApp text="Paused: excluded app"'
setmark
xdotool type --delay 20 'hidden'
sleep 1  # time for the keys to be published, were they
since_has '^key ' && fail "a key of the excluded application was published"
echo "include" >&3
await '^status case=active '
quiet
setmark
xdotool type --delay 20 'ok'
await 'key up code=40 '  # k
[ "$(downs)" = "ok" ] || fail "after the exclusion ended: published '$(downs)', expected 'ok'"
echo "excluded application: nothing published; recorded again once included"

echo quit >&3
exec 3>&-
await '^stopped$'
echo "PASS"
