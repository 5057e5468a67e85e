#!/usr/bin/env bash
# A desktop whose accessibility switch is off: the application and capture
# leave it off and capture says why; the one request function (what a Grant
# button calls) turns it on. A program started with the switch off starts
# capture once the desktop switches it on.
#   app_accessibility_off.sh <tarnwick> <capture_road> <grant_accessibility>
set -euo pipefail
app=$1 road=$2 grant=$3
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
switch() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:IsEnabled | grep -q 'boolean true' && echo on || echo off
}

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
[ "$(switch)" = off ] || fail "the desktop's switch was on before the test"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
for _ in $(seq 1 150); do
    grep -q 'database_ready' "$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log" 2>/dev/null && break
    sleep 0.1
done
grep -q 'database_ready' "$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log" || fail "the database did not open"
sleep 5  # the start-up jobs, then the capture start
[ "$(switch)" = off ] || fail "starting the application switched accessibility on"
kill -TERM "$app_pid"
for _ in $(seq 1 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done

# The capture road says why it does not record.
echo quit | "$road" run >"$work/road.txt" 2>"$work/road.err" || true
grep -q '^capture unavailable$' "$work/road.txt" || { cat "$work/road.txt"; fail "capture started without accessibility"; }
grep -q '^status permissionMissing$' "$work/road.txt" || { cat "$work/road.txt"; fail "no permission status"; }
grep -q '^reason Accessibility is switched off' "$work/road.txt" || { cat "$work/road.txt"; fail "no reason given"; }
[ "$(switch)" = off ] || fail "capture switched accessibility on"

"$grant" >"$work/grant.txt" 2>&1 || true
grep -q '^before off$' "$work/grant.txt" || { cat "$work/grant.txt"; fail "the permission read as granted"; }
grep -q '^after on$' "$work/grant.txt" || { cat "$work/grant.txt"; fail "the request did not take effect"; }
[ "$(switch)" = on ] || fail "the switch is still off after the request"
# The switch off again, the program running, then on: capture starts by itself.
set_switch() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled "variant:boolean:$1" >/dev/null
}
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
set_switch false
[ "$(switch)" = off ] || fail "the switch could not be turned off again"
: >"$crumbs"
"$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
pids+=($app_pid)
for _ in $(seq 1 150); do grep -q 'database_ready' "$crumbs" 2>/dev/null && break; sleep 0.1; done
sleep 5
grep -q 'tap_created_successfully' "$crumbs" && fail "capture started with the switch off"
set_switch true
for _ in $(seq 1 100); do grep -q 'tap_created_successfully' "$crumbs" && break; sleep 0.1; done
grep -q 'tap_created_successfully' "$crumbs" || fail "capture did not start once the switch was turned on"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"

echo "accessibility stays off until the request function is called; capture reports the permission missing with its reason and starts once the switch is on"
