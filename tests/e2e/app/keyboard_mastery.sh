#!/usr/bin/env bash
# Mastery follows the user's typing while the real program runs. 60 words
# typed in another window, a third of them with a slip on e, while the
# Keyboard tab is open with E selected: until a mastery run scores E the tab
# says "No data yet" (never "Weak 0%"); once the once-a-minute run comes, the
# open tab shows E's mastery as a number with the band of that number, and
# the tray popup's weakest keys, ranked from the stored rows, are above 0%
# and hold no key the tab rates Good.
# A drill of E from the tab, then clean typing of e in the other window: E's
# mastery moves in the open tab without a relaunch (a drill's own keystrokes
# stay out of the key statistics, so the typing after it is what moves it).
# The tab and the popup are saved as e2e-keyboard-mastery*.png; SIGTERM exits 0.
#   keyboard_mastery.sh <tarnwick> <keyboard_probe> <accessible_names> <accessible_press> <test_window> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 window=$5 shots=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The mastery figure of the selected key as the detail shows it: "42" or "--".
shown_mastery() { tree | sed -n 's/.*\tMastery \([0-9-]*\)%\{0,1\}$/\1/p' | head -n 1; }
# The same once it is a score, "42%"; nothing before.
scored() { [[ "$(tree | sed -n 's/.*\tMastery \([0-9]*\)%$/\1/p' | head -n 1)" =~ ^[0-9]+$ ]]; }
stored_mastery() { "$probe" mastery e 2>/dev/null | sed -n 's/^mastery //p'; }
stored_moved() { [ "$(stored_mastery)" != "$before" ]; }
band_of() {  # the band label a mastery figure belongs in
    if [ "$1" -ge 85 ]; then echo Good; elif [ "$1" -ge 65 ]; then echo Moderate; else echo Weak; fi
}
e_selected() { has_name '[0-9]+ slips / [0-9]+'; }

setxkbmap us 2>/dev/null || true
mkdir -p "$shots"
preferences

start_test_window
typing=$test_wid
start_trayer

start_program
await_capture_and_window
tarnwick=$wid
activate "$tarnwick"
xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "the Keyboard tab shows no heat map"

# --- everyday typing: 60 words, every third with a slip on e (an e pressed
# where the next letter belongs, then taken back)
focus_text_field "$typing"
words=(there every people rested here between these seven green trees
       where the river meets the sea we keep them near never leave
       settle better letter recent center eleven legend temper freeze
       ever sheet deep steel level became beneath severe emerge seem)
typed=0
for round in 1 2; do
    for word in "${words[@]}"; do
        [ "$typed" -lt 60 ] || break
        if [ $((typed % 3)) -eq 0 ]; then
            at=1
            while [ "${word:$at:1}" = e ]; do at=$((at + 1)); done
            xdotool type --delay 70 "${word:0:$at}e"
            xdotool key --delay 70 BackSpace
            xdotool type --delay 70 "${word:$at} "
        else
            xdotool type --delay 70 "$word "
        fi
        typed=$((typed + 1))
    done
done
typed_at=$SECONDS
echo "typed $typed words"

# --- the open tab: E without a score shows no data, then its mastery
activate "$tarnwick"
xdotool key e
wait_for 15 e_selected || fail "pressing e shows no figures of E"
first=$(shown_mastery)
if [ "$first" = "--" ]; then
    has_name 'No data yet' || fail "E without a mastery run shows no \"No data yet\""
    echo "before a mastery run the open tab shows E without a score: \"--\", \"No data yet\""
fi
has_name 'Weak' && [ "$first" = "--" ] && fail "E without a score shows a band"
# The once-a-minute run, while the tab stays open.
wait_for 100 scored || fail "E shows no mastery figure 100 s after typing (stored: $(stored_mastery))"
scored=$(shown_mastery)
echo "E's mastery in the open tab: $scored% ($((SECONDS - typed_at)) s after the typing; stored $(stored_mastery))"
has_name "$(band_of "$scored")" || fail "E at $scored% does not show the band \"$(band_of "$scored")\""
"$probe" grab "$shots/e2e-keyboard-mastery.png" >/dev/null || fail "no picture of the tab"

# --- the tray popup's weakest keys, from the same rows
weakest=$("$probe" mastery e | sed -n 's/^weakest //p')
contains "$weakest" ' 0%$' && fail "a weakest key shows 0%: $weakest"
# None the Keyboard tab rates Good (85 % and more): E among them when it is.
good=$(awk '{ sub(/%$/, "", $2); if ($2 + 0 >= 85) print }' <<<"$weakest")
[ -z "$good" ] || fail "the tray's weakest keys list keys the Keyboard tab rates Good: $good"
if [ "$scored" -ge 85 ]; then
    contains "$weakest" '^E ' && fail "E, rated Good at $scored%, is among the tray's weakest keys: $weakest"
fi
echo "the tray popup's weakest keys: $(echo "${weakest:-none}" | tr '\n' ' ')(E at $scored%)"
if [ -n "$(tray_icon_geometry)" ]; then
    click_tray_icon
    wait_for 10 popup_shown || true
    sleep 0.3  # its first frame
    "$probe" grab "$shots/e2e-keyboard-mastery-tray.png" >/dev/null || true
    xdotool key Escape
    sleep 0.5
fi

# --- a drill of E from the tab, then everyday typing: E's mastery moves
activate "$tarnwick"
xdotool key --clearmodifiers ctrl+3
# E stays selected; a second press would clear the selection, so e is pressed
# only when the tab shows no selection after a moment.
wait_for 3 e_selected || xdotool key e
wait_for 15 e_selected || fail "E is not selected for its drill"
before=$(stored_mastery)
"$probe" mastery e >"$work/before-drill.txt" 2>&1 || true
"$press" "Key Focus" || fail "the detail offers no drill of E"
wait_for 15 drill_shown || fail "the drill of E did not open; names: $(tree | head -30)"
type_drill 60 has_name 'Try Again'
wait_for 15 has_name 'Try Again' || fail "the drill showed no results"
xdotool key Escape
wait_for 15 has_name 'Keyboard heat map' || fail "the dashboard did not come back after the drill"
activate "$typing"
for word in "${words[@]}"; do xdotool type --delay 70 "$word "; done
drilled_at=$SECONDS
activate "$tarnwick"
wait_for 3 e_selected || xdotool key e
wait_for 100 stored_moved || fail "E's stored mastery stayed $before 100 s after the drill and typing; before: $(tr '\n' ' ' <"$work/before-drill.txt"); now: $("$probe" mastery e | tr '\n' ' ')"
after=$(stored_mastery)
whole=${after%.*}
wait_for 15 has_name "Mastery $whole%" || fail "the open tab does not show E's new mastery $after: $(shown_mastery)"
echo "after a drill of E and clean typing E's mastery went from $before to $after, shown in the open tab $((SECONDS - drilled_at)) s after the typing"
"$probe" grab "$shots/e2e-keyboard-mastery-after-drill.png" >/dev/null || true

stop_program
echo "SIGTERM exits 0"
