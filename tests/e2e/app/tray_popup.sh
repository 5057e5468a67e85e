#!/usr/bin/env bash
# The tray popup in the real program, light, with two typing languages, under a
# tray host (trayer): with the icon's tooltip up, a click on the icon still
# opens the popup; the popup is on the accessibility bus, its rows push
# buttons with their titles; Escape closes it. "Pause Monitoring" clicked in
# it shows at once in the Settings tab ("Paused — no data being collected",
# the switch off) and nothing typed meanwhile is stored; "Resume Monitoring"
# switches both back and typing is recorded again. The popup is pictured with
# and without a compositor (e2e-tray-popup-light*.png), the tray with its
# tooltip up (e2e-tray-tooltip.png).
#   tray_popup.sh <tarnwick> <capture_road> <test_window> <accessible_names> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
. "$(dirname "$0")/../lib/pictures.sh"
app=$1 road=$2 window=$3 names=$4 shot=$5 pictures=$6
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
paused_line='Paused — no data being collected'
mkdir -p "$pictures"

popup_gone() { ! popup_shown; }
# click_named <role> <name>: a mouse click in the middle of that object.
click_named() {
    local x y w h
    read -r x y w h <<<"$(extents "$1" "$2")"
    [ -n "${w:-}" ] || return 1
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
open_popup() {
    click_tray_icon
    wait_for 10 popup_shown || fail "a click on the icon opened no popup"
}
words_stored() { "$road" dump 2>/dev/null | grep -E '^word final='; }

preferences '{"hasCompletedOnboarding": true, "menuBarAppearanceMode": "light", "typingLanguages": ["en", "de"]}'
start_test_window
start_trayer
start_program
await_capture_and_window
wait_for 10 prints_something tray_icon_geometry || fail "the tray icon did not appear"
settings_by_key
not_shown "$paused_line" || fail "Settings reads paused while capture runs"

# The tooltip comes up while the pointer rests on the icon; a click there
# opens the popup all the same.
read -r ix iy iw ih < <(tray_icon_geometry)
xdotool mousemove --sync $((ix + iw / 2)) $((iy + ih / 2))
sleep 2  # the tooltip's delay
screen_picture "$work/screen.png"
"$shot" 0 "$pictures/e2e-tray-tooltip.png" $((ix - 240)) 0 $((iw + 250)) 90 >/dev/null || true
xdotool click 1
wait_for 10 popup_shown || fail "a click on the icon under its tooltip opened no popup"
echo "with the tooltip up, a click on the icon opens the popup"

# The popup on the bus: its rows by name and role.
wait_for 10 has_name 'Pause Monitoring' || fail "the popup is not on the accessibility bus: $(tree | grep -iE 'monitor|tarnwick')"
for row in 'Open Tarnwick' 'Pause Monitoring' 'Quit Tarnwick'; do
    [ -n "$(extents 'push button' "$row")" ] || fail "the popup's \"$row\" is no push button on the bus"
done
has_name 'English and German|.*English.*German.*' || echo "note: the language pills read: $(tree | grep -iE 'english|german')"
sleep 0.5
picture "$(popup_id)" "$pictures/e2e-tray-popup-light.png"
start_compositor
sleep 0.5
picture "$(popup_id)" "$pictures/e2e-tray-popup-light-composited.png"
stop_compositor
xdotool key Escape
wait_for 10 popup_gone || fail "Escape did not close the popup"
echo "the popup's rows are push buttons on the bus; Escape closes it"

# Pause from the tray: Settings follows at once.
open_popup
wait_for 10 has_name 'Pause Monitoring' || fail "no Pause Monitoring in the popup"
click_named 'push button' 'Pause Monitoring' || fail "Pause Monitoring has no place on the screen"
wait_for 10 shows "$paused_line" || fail "Settings does not show the pause from the tray"
popup_shown && xdotool mousemove --sync 1000 700 click 1
wait_for 10 popup_gone || fail "the popup stayed open"
picture "$(window_titled Tarnwick)" "$work/paused-settings.png"
cp "$work/paused-settings.png" "$pictures/e2e-tray-paused-settings.png"
echo "Pause Monitoring in the tray: Settings reads \"$paused_line\" at once"

activate "$test_wid"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 2
xdotool type --delay 110 'silent pausedwords here '
sleep 2

open_popup
wait_for 10 has_name 'Resume Monitoring' || fail "no Resume Monitoring in the popup"
click_named 'push button' 'Resume Monitoring' || fail "Resume Monitoring has no place on the screen"
wait_for 10 not_shown "$paused_line" || fail "Settings still reads paused after Resume Monitoring"
# Opened while another program's window had the focus, the popup holds no
# grab: a click on the icon closes it.
read -r ix iy iw ih < <(tray_icon_geometry)
popup_shown && xdotool mousemove --sync $((ix + iw / 2)) $((iy + ih / 2)) click 1
wait_for 10 popup_gone || fail "a click on the icon did not close the popup"
echo "Resume Monitoring in the tray: the paused line is gone at once"

activate "$test_wid"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 2
xdotool type --delay 110 'warm resumed words typed after '
sleep 3
stop_program
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
grep -E '^word final=' "$work/dump.txt" | sed 's/^/  /'
grep -q 'final=pausedwords' "$work/dump.txt" && fail "a word typed while paused was stored"
grep -qE '^word final=resumed ' "$work/dump.txt" || fail "no word stored after Resume Monitoring"
echo "nothing typed while paused is stored; typing after the resume is"
