#!/usr/bin/env bash
# The real program on a database with key statistics of the US layout: Ctrl+3
# opens the Keyboard tab and its heat map; pressing e selects the E key and
# shows its details with its 30-day trend (read through the accessibility
# tree, the selection on the screen saved as e2e-keyboard-tab.png); pressing
# the accuracy figure opens the key's diagnosis; its drill button offers the
# drill of its weak pair and opens the drill screen; holding Shift shows the Shift
# layer and Shift itself selects the Shift key; z and y select the keys of the
# left little finger and the right index; after `setxkbmap de` the key shows no
# US figures, y and z select the swapped keys with the German figures (the
# German keyboard saved as e2e-keyboard-tab-german.png); the home key k, slow
# but never wrong, offers a Key Focus drill (a reach needs two keys) whose
# header shows k's own 100 %, its band "Moderate: pace" (e2e-keyboard-tab-home-key.png); n, never typed
# wrong but with a low mastery, is not labelled Weak and is not among the tray's
# weakest keys (e2e-keyboard-tab-clean-key.png); no key statistics reach the
# config folder; SIGTERM exits 0.
#   keyboard_tab.sh <tarnwick> <keyboard_probe> <accessible_names> <accessible_press> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'xdotool keyup shift; setxkbmap us'
has_text() { contains "$(tree)" -- "$1"; }
# A press selects a key only once its layout's figures are loaded (a layout
# switch reloads them), so the key is pressed again until its details show.
press_until() {  # <key> <pattern>
    for _ in $(seq 1 10); do
        xdotool key "$1"
        wait_for 3 has_text "$2" && return 0
    done
    return 1
}
drill_text_shown() { tree | awk -F'\t' '$2 == "paragraph" && $3 != "" { found = 1 } END { exit !found }'; }

setxkbmap us 2>/dev/null || true
mkdir -p "$shots"
preferences
"$probe" seed >/dev/null || fail "the key statistics could not be stored"

launch
xdotool key --clearmodifiers ctrl+3

wait_for 30 has_text $'\tKeyboard heat map$' || fail "the Keyboard tab shows no heat map: $(tree | head -n 40)"
wait_for 30 has_text 'Click a key or press it to see details' || fail "no prompt before a key is selected"

press_until e '90% accurate' || { tree | tail -n 40; fail "pressing e shows no details of the E key"; }
listing=$(tree)
contains "$listing" '12 slips / 120' || fail "the E key's presses and slips are not shown"
contains "$listing" 'Left Middle' || fail "the E key's finger is not shown"
wait_for 30 has_text $'\timproving$' || fail "the E key's 30-day trend is not shown"
has_text '10 pts$' || fail "the E key's trend is not 10 points up"
wait_for 30 has_text 'missed 10 of 40$' || { tree | tail -n 40; fail "the E key's same-finger pair has no chip"; }
has_text $'\tpush button\t.* D to E$' || fail "the chip of the pair d-e is not a button"

# The accuracy figure opens the diagnosis: E's 90% is its low-accuracy reason.
"$press" 'Accuracy' || fail "the accuracy figure cannot be pressed"
wait_for 30 has_text $'\tDiagnosis of e$' || { tree | tail -n 40; fail "no diagnosis panel for the E key"; }
diagnosis=$(tree | grep -A8 $'\tDiagnosis of e$' || true)
contains "$diagnosis" $'\t90%$' || fail "the diagnosis shows no accuracy reason"
contains "$diagnosis" $'\tTransition$' || fail "the diagnosis shows no transition reason"
"$press" 'Accuracy' || fail "the accuracy figure cannot be pressed again"

sleep 0.5
teal=$("$probe" grab "$shots/e2e-keyboard-tab.png" | awk '$1 == "teal" { print $2 }')
[ "${teal:-0}" -gt 40 ] || fail "the selected key is not outlined ($teal pixels of its colour)"

xdotool keydown shift
wait_for 30 has_text $'\tKeyboard heat map, Shift layer$' || fail "holding Shift does not show the Shift layer"
# Pressing Shift selects the Shift key itself, which has no figures of its own.
wait_for 30 has_text 'No data yet -- start typing to track this key' || fail "pressing Shift does not select the Shift key"
xdotool keyup shift
wait_for 30 has_text $'\tKeyboard heat map$' || fail "releasing Shift keeps the Shift layer"
has_text 'No data yet -- start typing to track this key' || fail "releasing Shift drops its selection"
xdotool key e
wait_for 30 has_text '90% accurate' || fail "pressing e after Shift does not select the E key again"

# Under US, z is the key of the left little finger and y that of the right index.
xdotool key z
wait_for 30 has_text '5 slips / 50' || fail "pressing z on the US layout does not select its key"
listing=$(tree)
contains "$listing" $'\tz$' && contains "$listing" 'Left Pinky' || fail "the US z key is not under the left little finger"
xdotool key e
wait_for 30 has_text '12 slips / 120' || fail "pressing e after z does not select the E key again"

# Another layout never shows this layout's numbers: the selected key has none under German.
setxkbmap de || fail "setxkbmap de failed"
wait_for 30 has_text 'No data yet -- start typing to track this key' || fail "the US figures stay on the German layout"
has_text '90% accurate' && fail "the US figures show beside the German layout"
# The German keymap labels the keys: Y and Z swap places, each with the German figures.
press_until y '6 slips / 60' || { tree | tail -n 40; fail "pressing y on the German layout does not select its key"; }
listing=$(tree)
contains "$listing" $'\ty$' && contains "$listing" 'Left Pinky' || fail "the German y is not on the key of the US z"
press_until z '4 slips / 40' || fail "pressing z on the German layout does not select its key"
listing=$(tree)
contains "$listing" $'\tz$' && contains "$listing" 'Right Index' || fail "the German z is not on the key of the US y"
"$probe" grab "$shots/e2e-keyboard-tab-german.png" >/dev/null || fail "no picture of the German layout"
setxkbmap us || true
press_until e '12 slips / 120' || fail "pressing e back on the US layout does not select the E key"

# The drill button of E offers its weak pair's drill and opens the drill screen.
wait_for 30 has_text $'\tpush button\tBigram Flow$' || { tree | tail -n 40; fail "no Bigram Flow drill for the E key"; }
drill_text_shown && fail "a drill text shows before the drill button is pressed"
"$press" 'Bigram Flow' || fail "the drill button cannot be pressed"
wait_for 15 drill_text_shown || { tree | tail -n 40; fail "the drill button opened no drill text"; }

# The home key k hesitates but never slips: no reach from k to itself, and its figure is its accuracy.
xdotool key --clearmodifiers Escape
wait_for 15 has_text $'\tKeyboard heat map$' || fail "Escape did not leave the E key's drill"
press_until k '0 slips / 60' || { tree | tail -n 40; fail "pressing k shows no details of the K key"; }
wait_for 30 has_text $'\tpush button\tKey Focus$' || { tree | grep 'push button' || true; fail "the K key offers no Key Focus drill"; }
has_text $'\tpush button\tFinger Reach$' && fail "the home key k offers a finger reach"
# Moderate beside its 100 %: the band says its pace holds it back.
has_text $'\tModerate: pace$' || fail "the K key's band gives no reason beside its 100 %: $(tree | cut -f3 | grep -i moderate)"
"$press" 'Accuracy' || fail "the K key's accuracy figure cannot be pressed"
wait_for 30 has_text $'\t600ms vs 350ms avg$' || { tree | grep -A8 'Diagnosis of k' || true; fail "the K key's diagnosis shows no hesitation"; }
"$press" 'Accuracy' || fail "the K key's accuracy figure cannot be pressed again"
"$probe" grab "$shots/e2e-keyboard-tab-home-key.png" >/dev/null || fail "no picture of the K key"
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
wait_for 15 drill_text_shown || fail "the K key's drill opened no drill text"
wait_for 10 has_text $'\tTargeting: k key (100% accuracy)$' || fail "the K key's drill header is not its 100 %: $(tree | cut -f3 | grep Targeting)"
echo "the home key k offers Key Focus at its own 100 %"

# N, typed 228 times without a slip, has a low mastery (its one counted pair is
# slow and sparse): the card says the score is still building, never "Weak",
# and the tray's weakest keys leave N out.
xdotool key --clearmodifiers Escape
wait_for 15 has_text $'\tKeyboard heat map$' || fail "Escape did not leave the K key's drill"
press_until n '0 slips / 228' || { tree | tail -n 40; fail "pressing n shows no details of the N key"; }
wait_for 30 has_text $'\tholding$' || fail "the N key's 30-day trend is not shown"
card=$(tree | sed -n '/\tMastery [0-9]*%$/,/\t0 slips \/ 228$/p')
contains "$card" $'\tbuilding history$' || fail "the N key's mastery card does not say its score is still building: $card"
contains "$card" $'\tWeak$' && fail "the N key, never typed wrong, is labelled Weak: $card"
"$probe" grab "$shots/e2e-keyboard-tab-clean-key.png" >/dev/null || fail "no picture of the N key"
weakest=$("$probe" mastery n | sed -n 's/^weakest //p')
contains "$weakest" '^N ' && fail "the tray's weakest keys list N, never typed wrong: $weakest"
# Nor any key the Keyboard tab rates Good (85 % and more).
good=$(awk '{ sub(/%$/, "", $2); if ($2 + 0 >= 85) print }' <<<"$weakest")
[ -z "$good" ] || fail "the tray's weakest keys list keys the Keyboard tab rates Good: $good"
echo "N ($(echo "$card" | sed -n 's/.*\tMastery \([0-9]*%\)$/\1/p' | head -n 1), no slips) is not judged weak; the tray's weakest keys: $(echo "$weakest" | tr '\n' ' ')"

if grep -rqs -e 'key_char' -e 'keyboard_startup' -e 'total_presses' "$TARNWICK_HOME/config"; then
    fail "key statistics were written to the config folder"
fi

stop_program
echo "the Keyboard tab selects E on a key press, shows its details and the Shift layer ($teal outline pixels), SIGTERM exits 0"
