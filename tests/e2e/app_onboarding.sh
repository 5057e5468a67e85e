#!/usr/bin/env bash
# A first start of the real program on a desktop whose accessibility bus is
# off: the onboarding window types the name with key sounds (into SDL's disk
# driver); Return opens the permission screen, which switches nothing on and
# starts no capture until Return grants: then the bus is on, the consent is
# stored and capture starts. Return starts the first test, Escape does not
# leave it, the drawn text (read through the accessibility bus) is typed, the
# greeting shows and Return opens the dashboard with onboarding complete; the
# test is saved as one drill session.
# Typing in another program is stored; the test's words are not. A relaunch
# after the bus was switched off from outside leaves it off and shows capture
# unavailable.
#   app_onboarding.sh <tarnwick> <capture_road> <test_window> <accessible_names>
set -euo pipefail
app=$1 road=$2 window=$3 names=$4
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
preferences=$TARNWICK_HOME/config/preferences.json
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -n 20 "$crumbs" 2>/dev/null || true; tail -n 20 "$work/app.err" 2>/dev/null || true; exit 1; }
switch() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:IsEnabled | grep -q 'boolean true' && echo on || echo off
}
wait_for() {  # seconds, command...
    local tries=$(($1 * 10)); shift
    for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}
shown() { "$names" 2>/dev/null | grep -qF -- "$1"; }
captured() { grep -q 'tap_created_successfully' "$crumbs" 2>/dev/null; }
wait_for_exit() {
    for _ in $(seq 1 150); do kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }; sleep 0.1; done
    return 124
}

[ "$(switch)" = off ] || fail "the desktop's switch was on before the test"
[ ! -e "$preferences" ] || fail "not a fresh home"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 & pids+=($!)
wait_for 30 xdotool search --onlyvisible --name '^Tarnwick capture test$' || fail "the test window did not appear"
test_wid=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' | head -n 1)

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sound.raw
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
wait_for 30 xdotool search --onlyvisible --name '^Tarnwick$' || fail "the onboarding window did not appear"
wid=$(xdotool search --onlyvisible --name '^Tarnwick$' | head -n 1)
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
sleep 3  # the key caps type the name, then the button fades in
[ -s "$work/sound.raw" ] || fail "the welcome screen's key sounds did not play"
echo "welcome: the name's key sounds reached the sound device"

xdotool key Return
sleep 2
[ "$(switch)" = off ] || fail "the permission screen switched the bus on by itself"
grep -q 'accessibilityConsentGrantedAt' "$preferences" 2>/dev/null && fail "consent stored without a press"
captured && fail "capture started before the grant"
echo "permission: nothing switched on, no consent, no capture before the press"

xdotool key Return
wait_for 10 test "$(switch)" = on || fail "Grant did not switch the bus on"
wait_for 5 grep -q '"accessibilityConsentGrantedAt"' "$preferences" || fail "the consent was not stored"
wait_for 10 shown Continue || fail "the screen did not show the permission granted"
echo "grant: the bus is on, the consent stored, the permission shown as granted"

# Continuing hands the grant to the program: capture starts, and the test follows.
xdotool key Return
wait_for 30 captured || fail "capture did not start at the grant"
text=""
for _ in $(seq 1 100); do
    text=$("$names" 2>/dev/null | grep -oE 'There is no craft[^	]*|The highest compliment[^	]*|The keyboard is the instrument[^	]*' | head -n 1 || true)
    [ -n "$text" ] && break
    sleep 0.1
done
[ -n "$text" ] || fail "the first test did not show its text"
echo "continue: capture started, the first test shows its text"
sleep 1
xdotool key Escape
sleep 1
shown "$text" || fail "Escape left the first test"
xdotool type --delay 70 "$text"
wait_for 15 shown "Show me more" || fail "the greeting did not show after the test"
echo "first test: Escape ignored, the drawn text typed, the greeting shown"

sleep 5  # the name strikes its caps, then the cards
xdotool key Return
wait_for 10 grep -q '"hasCompletedOnboarding":true' "$preferences" || fail "onboarding was not completed"
dashboard() { ! shown "Show me more" && shown Insights; }
wait_for 15 dashboard || fail "the dashboard did not open; names: $("$names" 2>/dev/null | cut -f3 | head -30)"
echo "greeting: Return opens the dashboard, onboarding complete"

xdotool windowactivate --sync "$test_wid" 2>/dev/null || xdotool windowfocus --sync "$test_wid"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 3
xdotool type --delay 110 'warm up first '
sleep 2
xdotool type --delay 110 'pack my box with five dozen liquor jugs sad were '
sleep 2
kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the program did not quit"

"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
for word in pack box five dozen liquor; do
    grep -qE "^word final=$word " "$work/dump.txt" || { cat "$work/dump.txt"; fail "word '$word' not stored"; }
done
for word in craft practiced compliment forgotten instrument dissolve; do
    grep -qE "^word final=$word " "$work/dump.txt" && fail "the first test's word '$word' was stored as everyday typing"
done
echo "typing elsewhere is stored, the first test's words are not"
drill=$(grep -E '^drill type=onboarding ' "$work/dump.txt" || true)
[ "$(printf '%s\n' "$drill" | grep -c .)" = 1 ] || { cat "$work/dump.txt"; fail "the first test was not saved as one drill session"; }
wpm=${drill##* wpm=}
awk -v w="$wpm" 'BEGIN { exit !(w > 0) }' || fail "the saved first test has no speed: $drill"
echo "the first test is saved as one drill session: $drill"

# Switched off from outside: a relaunch leaves it off.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:false >/dev/null
[ "$(switch)" = off ] || fail "could not switch the bus off"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >"$work/app2.out" 2>"$work/app2.err" & app_pid=$!
pids+=($app_pid)
paused() { "$names" 2>/dev/null | grep -qE $'\t''Capture unavailable: Accessibility permission required$'; }
wait_for 30 paused || fail "the relaunch does not show capture paused: $("$names" 2>/dev/null | grep -iE 'capture|paused' | head)"
sleep 3
[ "$(switch)" = off ] || fail "the relaunch switched the bus back on"
kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the relaunched program did not quit"
echo "relaunch: the bus stays off, capture shown as unavailable"
