#!/usr/bin/env bash
# The real program and the real browsers (Firefox ESR, Chromium), each with a
# fresh profile of the test's own, in windows whose markers say nothing of
# privacy, and in windows renamed by the browsers' own options:
#   - Firefox set never to remember history (its user.js), every window
#     private without a marker;
#   - Firefox whose setting cannot be read with certainty: the chip says so,
#     and its windows count as private;
#   - Firefox and Chromium renamed (--class Work) in their private windows;
#   - a Chromium Guest window;
#   - Chromium with incognito forced by a managed policy, from a policy folder
#     the test adds;
# nothing typed into any of them is stored (not as a word, not in a
# keystroke replay, not in any cell of any table). Words typed into ordinary
# windows of both browsers, renamed too, are.
#   browser_settings.sh <tarnwick> <capture_road> <accessible_names> <window_shot> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 names=$3 shot=$4 shots=$5
failure_details() { show_program_logs; tail -5 "$work/browser.log" 2>/dev/null || true; }
mkdir -p "$shots"

# Chromium refuses to run as root inside its sandbox.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium_flags=(--no-first-run --no-default-browser-check --disable-gpu --password-store=basic
    "--disable-features=Translate,MediaRouter" --force-renderer-accessibility "${sandbox[@]}")

# A profile folder of the test's own for each browser run; the Firefox ones
# with what user.js says.
profile() {
    local folder=$work/profiles/$1
    mkdir -p "$folder"
    [ $# -lt 2 ] || printf '%s\n' "$2" >"$folder/user.js"
    echo "$folder"
}
never_remember='user_pref("browser.privatebrowsing.autostart", true);'

# open_browser <command...>: starts it, its process in browser_pid and its
# first window in wid.
open_browser() {
    "$@" >>"$work/browser.log" 2>&1 &
    browser_pid=$!
    owned "$browser_pid"
    wait_for 60 browser_window || fail "no window of $1"
}
browser_window() {
    wid=$(xdotool search --onlyvisible --pid "$browser_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ]
}
close_browser() {
    kill "$browser_pid" 2>/dev/null || true
    wait_for_exit "$browser_pid" 20 >/dev/null || true
}
# type_into <words>: into the browser's window in front (its address bar has
# the focus), once the program has decided what the window is.
type_into() {
    activate_window "$wid" || fail "the browser's window did not become active"
    # The address bar takes the focus once the page has loaded; the program
    # hears of the window and reads its settings meanwhile.
    sleep 3
    xdotool key --clearmodifiers ctrl+l
    sleep 1
    xdotool type --delay 80 "$1"
    sleep 1.5
}

preferences
start_program
await_capture_and_window
wait_for 30 startup_settled || true

# 1. Firefox that never remembers history: a window titled "Mozilla Firefox".
open_browser firefox-esr --no-remote -profile "$(profile never "$never_remember")" about:blank
type_into 'zqxneverremember typed here '
title=$(xdotool getwindowname "$wid")
contains "$title" -F Private && fail "the never-remembering window's title carries a marker: $title"
close_browser

# 2. Firefox whose setting is written in a form that cannot be read with
# certainty: the chip says so, and nothing typed there is stored.
unsure=$(profile unsure 'user_pref("browser.privatebrowsing.autostart", 1);')
# A small window in a corner, so that the program's title bar shows beside it.
printf '%s\n' '{"chrome://browser/content/browser.xhtml": {"main-window": {"screenX": "930", "screenY": "560",
    "width": "340", "height": "230", "sizemode": "normal"}}}' >"$unsure/xulstore.json"
open_browser firefox-esr --no-remote -profile "$unsure" about:blank
type_into 'zqxunreadable typed here '
wait_for 10 chip_is 'Paused: browser privacy settings unreadable' ||
    fail "the chip did not say the browser's setting could not be read (chip: '$(capture_chip)')"
xdotool windowmove "$wid" 0 540
sleep 1
[ "$(xdotool getactivewindow)" = "$wid" ] || fail "the browser is no longer the active window"
chip_is 'Paused: browser privacy settings unreadable' || fail "the chip changed once the browser moved: '$(capture_chip)'"
screen_picture "$shots/e2e-browser-settings-unreadable.png"
start_compositor
chip_is 'Paused: browser privacy settings unreadable' || fail "the chip changed under a compositor: '$(capture_chip)'"
screen_picture "$shots/e2e-browser-settings-unreadable-composited.png"
stop_compositor
close_browser

# 3. Firefox renamed by its own option: a private window, and an ordinary one.
open_browser firefox-esr --no-remote -profile "$(profile work-private)" --class Work --private-window about:blank
type_into 'zqxrenamedfirefox typed here '
close_browser
open_browser firefox-esr --no-remote -profile "$(profile work)" --class Work about:blank
type_into 'ordinary workfirefoxkept here '
close_browser

# 4. Chromium renamed, in its incognito window and in an ordinary one.
open_browser chromium "${chromium_flags[@]}" --user-data-dir="$(profile chromium-work)" --class=Work --incognito about:blank
type_into 'zqxrenamedchromium typed here '
close_browser
open_browser chromium "${chromium_flags[@]}" --user-data-dir="$(profile chromium-plain)" --class=Work about:blank
type_into 'ordinary chromiumkept here '
close_browser

# 5. A Chromium Guest window.
open_browser chromium "${chromium_flags[@]}" --user-data-dir="$(profile chromium-guest)" --guest about:blank
type_into 'zqxguestwindow typed here '
close_browser

stop_program
# 6. Incognito forced by a managed policy, in a folder the program is told to add.
mkdir -p "$work/policies"
printf '{"IncognitoModeAvailability": 2}\n' >"$work/policies/forced.json"
TARNWICK_EXTRA_BROWSER_POLICY_FOLDERS=$work/policies start_program
await_capture_and_window
open_browser chromium "${chromium_flags[@]}" --user-data-dir="$(profile chromium-policy)" about:blank
type_into 'zqxforcedincognito typed here '
close_browser
stop_program

"$road" secrets zqx neverremember unreadable renamedfirefox renamedchromium guestwindow forcedincognito \
    workfirefoxkept chromiumkept >"$work/secrets.txt" 2>"$work/secrets.err" || { cat "$work/secrets.err"; fail "the search failed"; }
cat "$work/secrets.txt"
"$road" dump >"$work/dump.txt" 2>/dev/null || true
grep '^word ' "$work/dump.txt" || true
grep -q '^secret zqx words=0 replays=0 cells=0$' "$work/secrets.txt" || fail "something typed into a private window was stored"
for kept in workfirefoxkept chromiumkept; do
    grep -qE "^secret $kept words=[1-9]" "$work/secrets.txt" || fail "the ordinary window's '$kept' was not stored"
done
echo "nothing typed into the browsers' private windows was stored; their ordinary windows' words were"
