#!/usr/bin/env bash
# The real program started with "captureEnabled" or "captureIsPaused" of a
# type other than a Boolean in preferences.json: capture takes the side that
# records nothing, so nothing typed into another program is stored, and the
# Settings tab says so: "Capture Enabled" off with "Paused — no data being
# collected", and the title bar's "Paused" chip. A last run with the switch a
# Boolean true stores what is typed the same way.
# With SHOTS=folder, a picture of the Settings tab of each kind is kept there.
#   capture_switch_types.sh <tarnwick> <capture_road> <test_window> <accessible_names> <window_shot>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 names=$4 shot=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() { show_program_logs; }

start_test_window

# run <name> <stored settings>: one start of the program on a home of its
# own, a word typed into the test window, the Settings tab read; the words
# stored are in $work/<name>.words.
run() {
    local name=$1 settings=$2
    use_home "$work/$name"
    preferences "{\"hasCompletedOnboarding\": true, $settings}"
    start_program
    await_database
    await_window
    wait_for 30 startup_settled || true
    activate "$test_wid"
    # Capture hears of the window from the window manager and confirms its
    # focus, which nothing on screen shows: the time that takes on a busy desktop.
    sleep 1.5
    writes_from_here
    xdotool type --delay 60 "zqx${name//[^a-z]/} words typed here "
    wait_for 3 written || true  # were they kept, they would be written by now
    focus_window Tarnwick
    xdotool key --clearmodifiers ctrl+7
    wait_for 15 shows 'Export Typing Data\.\.\.' || fail "$name: Ctrl+7 did not show the Settings tab"
}
settings_say_paused() { shows 'Paused — no data being collected' && chip_is Paused; }
stop_and_dump() {
    stop_program
    "$road" dump >"$work/$1.words" 2>"$work/$1.err" || { cat "$work/$1.err"; fail "$1: dump failed"; }
}

# Values a hand-edited file can hold, for each switch.
cases=(
    captureEnabled 0 captureEnabled '"off"' captureEnabled '"no"' captureEnabled '"false"' captureEnabled null
    captureIsPaused '"on"' captureIsPaused '"paused"' captureIsPaused '[1]' captureIsPaused '{}' captureIsPaused null
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
    key=${cases[i]} value=${cases[i + 1]}
    name=case$((i / 2))
    run "$name" "\"$key\": $value"
    wait_for 10 settings_say_paused \
        || fail "$key $value: the Settings tab does not say capture is paused (chip '$(capture_chip)')"
    if [ -n "${SHOTS:-}" ] && [ "$value" = '"off"' -o "$value" = '"on"' ]; then
        mkdir -p "$SHOTS"
        picture "$(window_titled Tarnwick)" "$SHOTS/settings-$key-$(tr -dc a-z <<<"$value").png"
    fi
    stop_and_dump "$name"
    if grep -q 'zqx' "$work/$name.words"; then
        grep 'zqx' "$work/$name.words"
        fail "$key $value: what was typed was stored"
    fi
    echo "\"$key\": $value: nothing stored; Settings shows capture paused, the chip \"Paused\""
done

# The control: a Boolean true records what is typed the same way.
run control '"captureEnabled": true'
shows 'Paused — no data being collected' && fail "capture on, yet Settings says it is paused"
stop_and_dump control
grep -qE '^word final=(zqxcontrol|words|typed|here) ' "$work/control.words" \
    || { grep '^word ' "$work/control.words" || true; fail "with capture on, the typed word was not stored"; }
echo "\"captureEnabled\": true: the word typed is stored"
