#!/usr/bin/env bash
# The Keyboard tab's keys, and what a drill leaves behind, in the real program
# on a database with an open curriculum session and key statistics. On the
# Keyboard tab (Ctrl+3) one press of s shows the S key's details, and one of a
# those of the A key after Tab moved the focus to a control. Holding Ctrl
# shows the sidebar's digit badges and releasing it hides them (their teal
# pixels on screen). Ctrl+T opens the planned drill and Esc leaves it: the
# badges stay hidden, and on the Keyboard tab one press of e shows the E key's
# details. Return there starts the drill its button offers (Bigram Flow over
# the d→e pair). SIGTERM exits 0.
#   shortcuts_after_drill.sh <tarnwick> <drill_probe> <keyboard_probe> <accessible_names> <teal_pixels>
#                            <window_shot> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 keys=$3 names=$4 teal=$5 shot=$6 shots=$7
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'xdotool keyup ctrl'

# The teal of the Insights row's digit badge, at the cell's top-right corner.
badge_teal() {
    local x y w h
    read -r x y w h <<<"$(extents filler Insights)"
    [ -n "${h:-}" ] || fail "no Insights row in the sidebar"
    teal_in $((x + w - 16)) $((y - 6)) 24 20 "$@"
}
badge_hidden() { [ "$(badge_teal)" -eq 0 ]; }
badge_shown() { [ "$(badge_teal)" -gt 5 ]; }

setxkbmap us
mkdir -p "$shots"
preferences "$past_baseline"
"$probe" seed >/dev/null || fail "the database could not be seeded"
"$keys" seed >/dev/null || fail "the key statistics could not be stored"

launch
wait_for 30 shows 'Up Next, 3 drills' || fail "the dashboard shows no Up Next plan"
# A press selects a key once the tab's store holds the figures.
wait_for 30 grep -qs keyboard_refresh_reason "$crumbs" || fail "the key statistics were not loaded"
xdotool key --clearmodifiers ctrl+3
wait_for 10 shows 'Keyboard heat map' || fail "Ctrl+3 shows no Keyboard tab"
xdotool key s
wait_for 5 shows '6 slips / 60' || fail "one press of s on the Keyboard tab shows no details of the S key"
# Tab takes the focus to a control of the detail, which does not take letters.
xdotool key Tab
xdotool key a
wait_for 5 shows '8 slips / 80' || fail "with the focus moved by Tab one press of a shows no details of the A key"
echo "one press of s on the Keyboard tab shows its details, one of a after Tab too"
xdotool key --clearmodifiers ctrl+1
wait_for 10 tab_is Dashboard || fail "Ctrl+1 does not lead back to the Dashboard"

badge_hidden || fail "digit badges show before Ctrl is held"
xdotool keydown ctrl
wait_for 5 badge_shown || fail "holding Ctrl shows no digit badge ($(badge_teal) teal pixels)"
xdotool keyup ctrl
wait_for 5 badge_hidden || fail "releasing Ctrl leaves the digit badges on"
echo "holding Ctrl shows the sidebar's digit badges, releasing it hides them"

xdotool key --clearmodifiers ctrl+t
wait_for 10 drill_shown || fail "Ctrl+T opened no drill"
sleep 0.5
xdotool key --clearmodifiers Escape
wait_for 10 tab_is Dashboard || fail "Esc did not lead back to the dashboard"
sleep 0.5  # past the badges' fade
picture "$wid" "$shots/e2e-shortcuts-after-drill.png"
badge_hidden || fail "after Ctrl+T and Esc the digit badges stay on ($(badge_teal) teal pixels)"
echo "after a drill from Ctrl+T and Esc the digit badges are hidden"

xdotool key --clearmodifiers ctrl+3
wait_for 10 shows 'Keyboard heat map' || fail "Ctrl+3 shows no Keyboard tab"
xdotool key e
wait_for 5 shows '90% accurate' || fail "one press of e on the Keyboard tab shows no details of the E key"
echo "one press of e on the Keyboard tab shows its details"

wait_for 5 shows 'Bigram Flow' || fail "the E key's detail offers no Bigram Flow drill"
# The "↩" of its Return key at the drill button's top-right corner, only while Ctrl is held.
read -r bx by bw bh <<<"$(extents 'push button' 'Bigram Flow')"
[ -n "${bh:-}" ] || fail "the drill button has no place on the screen"
return_teal() { teal_in $((bx + bw - 20)) $((by - 8)) 28 22; }
return_hidden() { [ "$(return_teal)" -eq 0 ]; }
return_shown() { [ "$(return_teal)" -gt 10 ]; }
return_hidden || fail "the drill button carries a badge before Ctrl is held"
xdotool keydown ctrl
wait_for 5 return_shown || fail "holding Ctrl shows no Return badge on the drill button ($(return_teal) teal pixels)"
xdotool keyup ctrl
wait_for 5 return_hidden || fail "releasing Ctrl leaves the drill button's Return badge on"
echo "holding Ctrl shows the Keyboard drill button's Return badge, releasing it hides it"
xdotool key Return
wait_for 10 drill_shown || fail "Return on the Keyboard tab opened no drill"
text=$(drill_text)
for word in $text; do [[ $word == *de* ]] || fail "Return opened '$text', not the drill of the d→e pair"; done
echo "Return on the Keyboard tab opened the offered drill: $text"
stop_program
