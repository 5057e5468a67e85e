#!/usr/bin/env bash
# Applications as the user knows them, from their desktop entries: words typed
# into the test window, which a desktop entry of the user's own names "Capture
# Pad", show under that name in the Overview's Top apps (e2e-top-apps-names.png);
# XTerm and Chromium picked from "Add App..." (stored under the program's own
# ids for terminals and browsers) are listed in Excluded Apps under their
# entries' names, with their entries' icons, pictured with and without a
# compositor (e2e-excluded-app-icons*.png).
#   app_names_icons.sh <tarnwick> <accessible_names> <accessible_press> <test_window> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/../lib/pictures.sh"
app=$1 names=$2 press=$3 window=$4 shot=$5 pictures=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
for entry in debian-xterm chromium; do
    [ -e "/usr/share/applications/$entry.desktop" ] || fail "no $entry.desktop (scripts/bootstrap installs xterm and chromium)"
done
mkdir -p "$pictures"
export XDG_DATA_HOME=$work/data-home
mkdir -p "$XDG_DATA_HOME/applications"
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Capture Pad' 'Exec=true' 'Icon=mini.xterm' \
    >"$XDG_DATA_HOME/applications/tarnwick_capture_test_window.desktop"
preferences

start_test_window
xdotool windowmove "$test_wid" 830 300 2>/dev/null || true  # beside the program's window, out of its pictures
start_program
await_capture_and_window
wait_for 30 has_name 'Top apps' || fail "the program does not open on the Overview"
focus_text_field
type_counted 'named words typed into the pad '
wait_for 20 has_name 'Capture Pad, [0-9]+ words' ||
    fail "Top apps does not name the program by its desktop entry: $(tree | grep -E 'words$' | cut -f3)"
echo "Top apps: $(tree | cut -f3 | grep -E '^Capture Pad, [0-9]+ words$' | head -n 1)"
sleep 0.5
picture "$(window_titled Tarnwick)" "$pictures/e2e-top-apps-names.png"

settings_by_key
# exclude <typed> <entry name>: picks the entry from the chooser, filtered by what is typed.
exclude() {
    local x y w h
    "$press" "Add App..." || fail "\"Add App...\" could not be pressed"
    wait_for 10 has_window 'Exclude an Application' || fail "no application chooser"
    focus_window 'Exclude an Application'
    xdotool type --delay 40 "$1"
    wait_for 10 prints_something extents 'list item' "$2" || fail "the chooser does not offer $2"
    read -r x y w h <<<"$(extents 'list item' "$2")"
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click --repeat 2 1
    wait_for 10 has_name "Remove $2" || fail "$2 is not listed in Excluded Apps"
    focus_window Tarnwick
}
exclude xterm XTerm
exclude chromium 'Chromium Web Browser'
echo "XTerm and Chromium excluded"

wid=$(window_titled Tarnwick)
# The list opens after an add; opened by hand otherwise.
[ -n "$(extents 'push button' 'Remove XTerm')" ] ||
    "$press" "Excluded Apps, 2 apps" || fail "the excluded apps could not be opened"
eval "$(xdotool getwindowgeometry --shell "$wid")"
for _ in $(seq 1 60); do
    read -r _ ry _ _ <<<"$(extents 'push button' 'Remove XTerm')"
    [ -n "${ry:-}" ] && [ "$ry" -gt $((Y + 120)) ] && [ "$ry" -lt $((Y + HEIGHT - 120)) ] && break
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    if [ -n "${ry:-}" ] && [ "$ry" -le $((Y + 120)) ]; then xdotool click 4; else xdotool click 5; fi
    sleep 0.1
done
sleep 0.5
picture "$wid" "$pictures/e2e-excluded-app-icons.png"
start_compositor
screen_picture "$pictures/e2e-excluded-app-icons-composited.png"
stop_compositor
stop_program
