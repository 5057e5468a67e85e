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
# German keyboard saved as e2e-keyboard-tab-german.png); no key statistics
# reach the config folder; SIGTERM exits 0.
#   keyboard_tab.sh <tarnwick> <keyboard_probe> <accessible_names> <accessible_press> <screenshot folder>
set -euo pipefail
app=$1 probe=$2 names=$3 press=$4 shots=$5
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    xdotool keyup shift 2>/dev/null || true
    setxkbmap us 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
wait_for_name() {  # <pattern>
    for _ in $(seq 1 100); do
        "$names" 2>/dev/null | grep -q -- "$1" && return 0
        sleep 0.2
    done
    return 1
}
# A press selects a key only once its layout's figures are loaded (a layout
# switch reloads them), so the key is pressed again until its details show.
press_until() {  # <key> <pattern>
    for _ in $(seq 1 10); do
        xdotool key "$1"
        for _ in $(seq 1 15); do
            "$names" 2>/dev/null | grep -q -- "$2" && return 0
            sleep 0.2
        done
    done
    return 1
}

setxkbmap us 2>/dev/null || true
mkdir -p "$TARNWICK_HOME/config" "$shots"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" seed >/dev/null || fail "the key statistics could not be stored"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+3

wait_for_name $'\tKeyboard heat map$' || { "$names" | head -n 40 || true; fail "the Keyboard tab shows no heat map"; }
wait_for_name 'Click a key or press it to see details' || fail "no prompt before a key is selected"

press_until e '90% accurate' || { "$names" | tail -n 40 || true; fail "pressing e shows no details of the E key"; }
"$names" | grep -q '12 slips / 120' || fail "the E key's presses and slips are not shown"
"$names" | grep -q 'Left Middle' || fail "the E key's finger is not shown"
wait_for_name $'\timproving$' || fail "the E key's 30-day trend is not shown"
"$names" | grep -q '10 pts$' || fail "the E key's trend is not 10 points up"
wait_for_name 'missed 10 of 40$' || { "$names" | tail -n 40 || true; fail "the E key's same-finger pair has no chip"; }
"$names" | grep -q $'\tpush button\t.* D to E$' || fail "the chip of the pair d-e is not a button"

# The accuracy figure opens the diagnosis: E's 90% is its low-accuracy reason.
"$press" 'Accuracy' || fail "the accuracy figure cannot be pressed"
wait_for_name $'\tDiagnosis of e$' || { "$names" | tail -n 40 || true; fail "no diagnosis panel for the E key"; }
"$names" | grep -A8 $'\tDiagnosis of e$' | grep -q $'\t90%$' || fail "the diagnosis shows no accuracy reason"
"$names" | grep -A8 $'\tDiagnosis of e$' | grep -q $'\tTransition$' || fail "the diagnosis shows no transition reason"
"$press" 'Accuracy' || fail "the accuracy figure cannot be pressed again"

sleep 0.5
teal=$("$probe" grab "$shots/e2e-keyboard-tab.png" | awk '$1 == "teal" { print $2 }')
[ "${teal:-0}" -gt 40 ] || fail "the selected key is not outlined ($teal pixels of its colour)"

xdotool keydown shift
wait_for_name $'\tKeyboard heat map, Shift layer$' || fail "holding Shift does not show the Shift layer"
# Pressing Shift selects the Shift key itself, which has no figures of its own.
wait_for_name 'No data yet -- start typing to track this key' || fail "pressing Shift does not select the Shift key"
xdotool keyup shift
wait_for_name $'\tKeyboard heat map$' || fail "releasing Shift keeps the Shift layer"
"$names" | grep -q 'No data yet -- start typing to track this key' || fail "releasing Shift drops its selection"
xdotool key e
wait_for_name '90% accurate' || fail "pressing e after Shift does not select the E key again"

# Under US, z is the key of the left little finger and y that of the right index.
xdotool key z
wait_for_name '5 slips / 50' || fail "pressing z on the US layout does not select its key"
"$names" | grep -q $'\tz$' && "$names" | grep -q 'Left Pinky' || fail "the US z key is not under the left little finger"
xdotool key e
wait_for_name '12 slips / 120' || fail "pressing e after z does not select the E key again"

# Another layout never shows this layout's numbers: the selected key has none under German.
setxkbmap de || fail "setxkbmap de failed"
wait_for_name 'No data yet -- start typing to track this key' || fail "the US figures stay on the German layout"
"$names" | grep -q '90% accurate' && fail "the US figures show beside the German layout"
# The German keymap labels the keys: Y and Z swap places, each with the German figures.
press_until y '6 slips / 60' || { "$names" | tail -n 40 || true; fail "pressing y on the German layout does not select its key"; }
"$names" | grep -q $'\ty$' && "$names" | grep -q 'Left Pinky' || fail "the German y is not on the key of the US z"
press_until z '4 slips / 40' || fail "pressing z on the German layout does not select its key"
"$names" | grep -q $'\tz$' && "$names" | grep -q 'Right Index' || fail "the German z is not on the key of the US y"
"$probe" grab "$shots/e2e-keyboard-tab-german.png" >/dev/null || fail "no picture of the German layout"
setxkbmap us || true
press_until e '12 slips / 120' || fail "pressing e back on the US layout does not select the E key"

# The drill button of E offers its weak pair's drill and opens the drill screen.
wait_for_name $'\tpush button\tBigram Flow$' || { "$names" | tail -n 40 || true; fail "no Bigram Flow drill for the E key"; }
"$names" | awk -F'\t' '$2 == "paragraph" && $3 != "" { found = 1 } END { exit !found }' &&
    fail "a drill text shows before the drill button is pressed"
"$press" 'Bigram Flow' || fail "the drill button cannot be pressed"
for _ in $(seq 1 50); do
    "$names" 2>/dev/null | awk -F'\t' '$2 == "paragraph" && $3 != "" { found = 1 } END { exit !found }' && break
    sleep 0.2
done
"$names" | awk -F'\t' '$2 == "paragraph" && $3 != "" { found = 1 } END { exit !found }' ||
    { "$names" | tail -n 40 || true; fail "the drill button opened no drill text"; }

if grep -rqs -e 'key_char' -e 'keyboard_startup' -e 'total_presses' "$TARNWICK_HOME/config"; then
    fail "key statistics were written to the config folder"
fi

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "the Keyboard tab selects E on a key press, shows its details and the Shift layer ($teal outline pixels), SIGTERM exits 0"
