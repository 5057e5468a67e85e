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
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 window=$3 names=$4 shot=$5 press=$6 pictures=$7
source=com.apple.keylayout.US
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    grep -E 'insight' "$crumbs" 2>/dev/null | tail -20 || true
}
# The names of the insight cards on screen: "<TITLE>: <headline>", without
# the empty slots' placeholders.
card_names() {
    tree | awk -F'\t' '$3 ~ /^[A-Z][A-Z ]+: / && $3 !~ /^(INSIGHT|MOST PRODUCTIVE HOUR): / {print $3}' | sort -u
}
three_cards() { [ "$(card_names | wc -l)" -ge 3 ]; }
title_is() { has_name "label"$'\t'"$1"; }

mkdir -p "$pictures"
preferences
setxkbmap us

# --- a first run makes the database and its key (and quits once it has
# evaluated the layout's insights, its first start-up job); the history goes
# in while stopped
start_program
await_database
wait_for 30 has_crumb insight_unlock_eval_success || true
stop_program
"$probe" seed "$source" zephyrquill >/dev/null 2>"$work/probe.err" || { cat "$work/probe.err"; fail "seed failed"; }
"$probe" age "$source" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "age failed"; }

start_test_window

evaluated=$(crumb_count insight_unlock_eval_success)
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
await_capture_and_window
wait_for 60 crumbs_above insight_unlock_eval_success "$evaluated" || fail "the launch evaluation did not succeed"
app_wid=$wid
activate "$app_wid"
sleep 0.3
xdotool key --clearmodifiers ctrl+2
wait_for 10 title_is Insights || fail "Ctrl+2 did not show the Insights tab"
# The launch evaluation stored cards just now: the tab follows that change.
wait_for 20 three_cards || fail "no three insight cards on the tab; names: $(tree | cut -f3 | head -40)"
echo "Ctrl+2 shows the Insights tab with its cards:"
card_names | sed 's/^/  /'
"$shot" "$app_wid" "$pictures/insights-tab-e2e.png" >/dev/null || echo "note: no picture of the window"

# --- Copy puts the share picture on the clipboard (the seeded personal best has share numbers)
has_name 'Copy share image' || fail "no card offers its share image"
"$press" "Copy share image" || fail "the copy button could not be pressed"
copied() { "$shot" --clipboard "$work/copied.png" >"$work/copied.txt" 2>/dev/null; }
wait_for 10 copied || fail "no PNG on the clipboard after Copy"
[ "$(cat "$work/copied.txt")" = "2400x1350" ] || fail "the copied picture is $(cat "$work/copied.txt")"
cp "$work/copied.png" "$pictures/insight-share-copied-e2e.png"
echo "Copy left a 2400x1350 PNG on the clipboard"

# --- a switch of the layout while the tab shows: the US cards leave at the
# first refresh and never come back while German is in use; back on US they return
us_cards=$(card_names)
no_us_card() { ! contains "$(card_names)" -xF -- "$us_cards"; }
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
focus_text_field
xdotool type --delay 110 'the quick brown fox jumps over the lazy dog '
wait_for 30 crumbs_above insights_refresh_reason_total_ms_cards "$refreshes" \
    || fail "typing did not make the Insights tab load again"
echo "typing in another window made the Insights tab load again"

stop_program
echo "SIGTERM quits with status 0"
