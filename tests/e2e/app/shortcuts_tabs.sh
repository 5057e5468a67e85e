#!/usr/bin/env bash
# Ctrl+1 to Ctrl+7 reach every tab from every other one in the real program,
# the Training tab included while it offers drills of its own (an open
# curriculum session of three steps): one walk through all 42 ordered pairs of
# tabs, each switch read from the toolbar's title in the accessibility tree,
# and no drill opens on the way. Over the About sheet the tab keys do nothing,
# and Escape or Return closes it. SIGTERM exits 0.
#   shortcuts_tabs.sh <tarnwick> <drill_probe> <accessible_names> <accessible_press>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'xdotool keyup ctrl'

titles=(Dashboard Insights Keyboard Words Trends Training Settings)
# Each digit after the first is one Ctrl+digit: 1→2, 2→1, 1→3, …, 6→7, 7→1
# takes every ordered pair of the seven tabs exactly once.
walk=1213141516172324252627343536374546475657671

setxkbmap us
preferences "$past_baseline"
"$probe" seed >/dev/null || fail "the database could not be seeded"

# press_tab <from> <to>: Ctrl+<to> on the tab numbered <from> shows the tab numbered <to>.
press_tab() {
    xdotool key --clearmodifiers "ctrl+$2"
    wait_for 10 tab_is "${titles[$2 - 1]}" && return 0
    drill_shown && fail "Ctrl+$2 on ${titles[$1 - 1]} opened a drill: '$(drill_text)'"
    fail "Ctrl+$2 on ${titles[$1 - 1]} shows '$(shown_tab)', not ${titles[$2 - 1]}"
}

launch
wait_for 30 tab_is Dashboard || fail "the window does not open on the Dashboard: '$(shown_tab)'"
press_tab 1 6
wait_for 30 shows 'Training: 3 focus targets, first k' || fail "the Training tab offers no drills: $(tree | grep 'Training:' || true)"
press_tab 6 1
for ((i = 1; i < ${#walk}; i++)); do press_tab "${walk:i-1:1}" "${walk:i:1}"; done
echo "Ctrl+1 to Ctrl+7 reach each of the seven tabs from each other one"

# about_closes_on <key>: the About sheet, opened from Settings, keeps the tab
# under it through Ctrl+3 and closes on <key>.
about_closes_on() {
    "$press" 'About Tarnwick & Privacy' || fail "the About row could not be pressed"
    wait_for 10 shows 'OK' || fail "the About sheet did not open"
    xdotool key --clearmodifiers ctrl+3
    # Time for a tab switch to be drawn, had the key reached the window.
    sleep 0.5
    tab_is Settings || fail "Ctrl+3 under the About sheet switched to '$(shown_tab)'"
    shows 'OK' || fail "Ctrl+3 closed the About sheet"
    xdotool key --clearmodifiers "$1"
    wait_for 10 not_shown 'OK' || fail "$1 did not close the About sheet"
}
press_tab 1 7
about_closes_on Escape
about_closes_on Return
press_tab 7 3
echo "The About sheet keeps the tab keys from the window and closes on Escape and Return"
stop_program
