#!/usr/bin/env bash
# Ten days of typing, then Reset Stats in the Settings tab (Ctrl+7), back on
# the Dashboard (Ctrl+1): Words typed reads 0 and the WPM card says what it
# waits for, with no speed or daily average of the typing that is gone, before
# any new start. The Dashboard is pictured before and after the reset, as
# e2e-overview-reset-before.png and e2e-overview-reset-after.png.
#   overview_reset.sh <tarnwick> <overview_probe> <accessible_names> <accessible_press> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 shots=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
shows_name() { contains "$(tree)" -E $'\t'"$1"; }
waiting='Needs 5 bursts of 40+ characters'

mkdir -p "$shots"
preferences '{"hasCompletedOnboarding": true}'
"$probe" seed >/dev/null || fail "the typing could not be stored"
start_program
await_window
wait_for 30 shows_name 'Words typed: 300$' || fail "the Dashboard does not show today's 300 words"
wait_for 30 shows_name 'WPM: [0-9]+$' || { tree | grep -i wpm || true; fail "the WPM card shows no speed for ten days of bursts"; }
before=$(tree | cut -f3 | grep -E '^WPM: |Daily avg' | tr '\n' ' ')
wait_for 10 still_picture "$shots/e2e-overview-reset-before.png" "$probe" grab || true

activate "$wid"
xdotool key --clearmodifiers ctrl+7
wait_for 15 has_name 'Reset Stats' || fail "Ctrl+7 did not show the Settings tab"
"$press" 'Reset Stats' || fail "\"Reset Stats\" could not be pressed"
wait_for 10 has_name 'Confirm Reset Stats' || fail "Reset Stats asks for no confirmation"
"$press" 'Confirm Reset Stats' || fail "the reset could not be confirmed"
wait_for 30 has_name 'Done' || fail "the reset did not finish"
activate "$wid"
xdotool key --clearmodifiers ctrl+1
wait_for 30 shows_name 'Words typed: 0$' || { tree | grep -i words || true; fail "the Dashboard does not show 0 words after the reset"; }
wait_for 30 eval 'contains "$(tree)" -F "$waiting"' || { tree | grep -iE 'wpm|avg' || true; fail "the WPM card keeps a speed after the reset: $(tree | cut -f3 | grep -E '^WPM: ')"; }
after=$(tree | cut -f3 | grep -E '^WPM: |Daily avg [0-9]' | tr '\n' ' ' || true)
[ -z "$after" ] || fail "after the reset the Dashboard still reads: $after"
sleep 1
"$probe" grab "$shots/e2e-overview-reset-after.png" >/dev/null || fail "no picture of the Dashboard"
stop_program
echo "before the reset: $before; after it: 0 words and the WPM card waits"
