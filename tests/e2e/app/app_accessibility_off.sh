#!/usr/bin/env bash
# A desktop whose accessibility switch is off: the application and capture
# leave it off and capture says why; the one request function (what a Grant
# button calls) turns it on. A program started with the switch off starts
# capture once the desktop switches it on.
#   app_accessibility_off.sh <tarnwick> <capture_road> <grant_accessibility>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 grant=$3
failure_details() { :; }
switch() {
    local reply
    reply=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:IsEnabled) || true
    if contains "$reply" 'boolean true'; then echo on; else echo off; fi
}
set_switch() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled "variant:boolean:$1" >/dev/null
}
# Capture's start has been tried: the start-up picks the sound pack right after it.
capture_start_tried() { crumbs_above soundpackmanager_discovered_sound_packs_active "$packs"; }

preferences
[ "$(switch)" = off ] || fail "the desktop's switch was on before the test"

packs=0
start_program
await_database 15
wait_for 30 capture_start_tried || fail "the start-up never got past capture's start"
[ "$(switch)" = off ] || fail "starting the application switched accessibility on"
kill -TERM "$app_pid"
wait_for_exit "$app_pid" || true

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
set_switch false
[ "$(switch)" = off ] || fail "the switch could not be turned off again"
: >"$crumbs"
packs=0
start_program
await_database 15
wait_for 30 capture_start_tried || fail "the start-up never got past capture's start"
has_crumb 'tap_created_successfully' && fail "capture started with the switch off"
set_switch true
wait_for 10 has_crumb 'tap_created_successfully' || fail "capture did not start once the switch was turned on"
stop_program

echo "accessibility stays off until the request function is called; capture reports the permission missing with its reason and starts once the switch is on"
