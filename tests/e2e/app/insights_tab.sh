#!/usr/bin/env bash
# The Insights tab of the real program on a seeded history: Ctrl+2 shows the
# current layout's insight cards (read from the accessibility tree), a
# picture of the window is kept, typing in another window makes the tab load
# again within seconds, Copy on a card with share numbers leaves a 2400 × 1350
# PNG on the X clipboard, a switch of the keyboard layout takes the cards of
# the other layout off at once, and SIGTERM quits with status 0.
#   insights_tab.sh <tarnwick> <insight_probe> <capture_test_window> <accessible_names> <window_shot>
#                   <accessible_press> <picture dir>
set -euo pipefail
. "$(dirname "$0")/app_start.sh"
app=$1 probe=$2 window=$3 names=$4 shot=$5 press=$6 pictures=$7
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
source=com.apple.keylayout.US
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    tail -20 "$work/app.err" 2>/dev/null || true
    grep -E 'insight' "$crumbs" 2>/dev/null | tail -20 || true
    exit 1
}

wait_for() {  # wait_for <seconds> <command...>
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
crumb_count() {
    local n
    n=$(grep -c -- "$1" "$crumbs" 2>/dev/null || true)
    echo "${n:-0}"
}
crumbs_above() { [ "$(crumb_count "$1")" -gt "$2" ]; }
wait_for_exit() {  # pid -> exit status, or 124 after 15 s
    local pid=$1
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    return 124
}
stop_app() {
    kill -TERM "$app_pid"
    local status=0
    wait_for_exit "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}
# The names of the insight cards on screen: "<TITLE>: <headline>", without
# the empty slots' placeholders.
card_names() {
    "$names" 2>/dev/null | awk -F'\t' '$3 ~ /^[A-Z][A-Z ]+: / && $3 !~ /^(INSIGHT|MOST PRODUCTIVE HOUR): / {print $3}' \
        | sort -u
}
three_cards() { [ "$(card_names | wc -l)" -ge 3 ]; }
title_is() { "$names" 2>/dev/null | grep -qE $'\tlabel\t'"$1"'$'; }

mkdir -p "$TARNWICK_HOME/config" "$pictures"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
setxkbmap us

# --- a first run makes the database and its key; the history goes in while stopped
"$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
pids+=($app_pid)
wait_for 30 grep -qs database_ready "$crumbs" || fail "the database did not open"
sleep 1
stop_app
"$probe" seed "$source" zephyrquill >/dev/null 2>"$work/probe.err" || { cat "$work/probe.err"; fail "seed failed"; }
"$probe" age "$source" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "age failed"; }

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 & pids+=($!)
test_wid=""
wait_for 10 xdotool search --onlyvisible --name '^Tarnwick capture test$' >/dev/null || fail "no test window"
test_wid=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' | head -n 1)

evaluated=$(crumb_count insight_unlock_eval_success)
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window
wait_for 60 crumbs_above insight_unlock_eval_success "$evaluated" || fail "the launch evaluation did not succeed"
app_wid=$(xdotool search --onlyvisible --name '^Tarnwick$' | head -n 1)
xdotool windowactivate --sync "$app_wid" 2>/dev/null || xdotool windowfocus --sync "$app_wid"
sleep 0.3
xdotool key --clearmodifiers ctrl+2
wait_for 10 title_is Insights || fail "Ctrl+2 did not show the Insights tab"
# The launch evaluation stored cards just now: the tab follows that change.
wait_for 20 three_cards || fail "no three insight cards on the tab; names: $("$names" 2>/dev/null | cut -f3 | head -40)"
echo "Ctrl+2 shows the Insights tab with its cards:"
card_names | sed 's/^/  /'
"$shot" "$app_wid" "$pictures/insights-tab-e2e.png" >/dev/null || echo "note: no picture of the window"

# --- Copy puts the share picture on the clipboard (the seeded personal best has share numbers)
"$names" 2>/dev/null | grep -q $'\tCopy share image$' || fail "no card offers its share image"
"$press" "Copy share image" || fail "the copy button could not be pressed"
copied() { "$shot" --clipboard "$work/copied.png" >"$work/copied.txt" 2>/dev/null; }
wait_for 10 copied || fail "no PNG on the clipboard after Copy"
[ "$(cat "$work/copied.txt")" = "2400x1350" ] || fail "the copied picture is $(cat "$work/copied.txt")"
cp "$work/copied.png" "$pictures/insight-share-copied-e2e.png"
echo "Copy left a 2400x1350 PNG on the clipboard"

# --- a switch of the layout while the tab shows: the US cards leave at the
# first refresh and never come back while German is in use; back on US they return
us_cards=$(card_names)
no_us_card() { ! card_names | grep -qxF -- "$us_cards"; }
setxkbmap de || fail "setxkbmap de failed"
wait_for 10 no_us_card || fail "the US insight cards stayed after setxkbmap de: $(card_names | tr '\n' '|')"
for _ in $(seq 1 10); do
    no_us_card || fail "a US insight card came back on the German layout: $(card_names | tr '\n' '|')"
    sleep 0.3
done
setxkbmap us || fail "setxkbmap us failed"
wait_for 20 three_cards || fail "the US insight cards did not come back after setxkbmap us"
echo "setxkbmap de took the US cards off the tab at once; setxkbmap us brought them back"

# --- typing elsewhere makes the tab load again
refreshes=$(crumb_count insights_refresh_reason_total_ms_cards)
xdotool windowactivate --sync "$test_wid" 2>/dev/null || xdotool windowfocus --sync "$test_wid"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 2
xdotool type --delay 110 'the quick brown fox jumps over the lazy dog '
wait_for 30 crumbs_above insights_refresh_reason_total_ms_cards "$refreshes" \
    || fail "typing did not make the Insights tab load again"
echo "typing in another window made the Insights tab load again"

stop_app
echo "SIGTERM quits with status 0"
