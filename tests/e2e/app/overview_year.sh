#!/usr/bin/env bash
# The real program over a year of typing (1,500 words on each of the 365 days
# before today), open on the Overview: once the launch's own work has
# settled, each of three words typed in another window, four seconds apart,
# reaches Today's Words typed, one by one, and the time from its last key to
# the figure is printed (the store reads its change watermark every 0.45 s and
# spaces refreshes 0.55 s apart; a test asserts no time, so 60 s only bounds
# the wait). No main-thread hang is
# journaled from launch to exit; SIGTERM exits 0.
#   overview_year.sh <tarnwick> <overview_probe> <accessible_names> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 window=$4
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() {
    echo "active window: $(xdotool getactivewindow getwindowname 2>/dev/null || true)"
    grep -v 'db_read_slow' "$crumbs" 2>/dev/null | tail -30 || true
    tail -20 "$program_log.err" 2>/dev/null || true
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

setxkbmap us 2>/dev/null || true
preferences
"$probe" year 1500 >"$work/year.txt" || fail "the year of typing could not be stored"
grep -q '^words 547500$' "$work/year.txt" || { cat "$work/year.txt"; fail "the stored year is not 547,500 words"; }

start_test_window
typing=$test_wid

start_program
await_capture_and_window
wait_for 40 has_name 'Top apps' || fail "the program does not open on the Overview"

# Focus moves once so the accessibility bus reports the field.
focus_text_field "$typing"
xdotool type --delay 110 'warm up first '
# The launch's own work over the year (its reads queue for seconds on a
# loaded machine) settles first: the warm-up's words reach Today, and the
# journal goes three seconds without a slow read.
wait_for 120 words_reach 1 || fail "the warm-up's words never reached Today ($(words_typed))"
quiet=0
for _ in $(seq 1 120); do
    slow=$(crumb_count 'db_read_slow')
    sleep 1  # quiet is counted in whole seconds
    if [ "$(crumb_count 'db_read_slow')" = "$slow" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    [ "$quiet" -ge 3 ] && break
done
# The figure holds still past the 30 s the store spaces refreshes while the
# one-time fills run, so that no warm-up word lands after the count below.
held_still() {
    local before
    before=$(words_typed)
    sleep 31  # the store's spacing and a second: the figure must not move meanwhile
    [ "$(words_typed)" = "$before" ]
}
wait_for 100 held_still || fail "Today's words never held still ($(words_typed))"
words=$(words_typed)
# Four seconds apart: each word is a change of its own, after the spacing.
for word in garden window letter; do
    xdotool type --delay 110 "$word "
    typed=$(now_ms)
    want=$((words + 1))
    while [ "$(words_typed)" != "$want" ] && [ $(( $(now_ms) - typed )) -le 60000 ]; do sleep 0.05; done
    shown=$(( $(now_ms) - typed ))
    [ "$(words_typed)" = "$want" ] || fail "Today shows $(words_typed) words, not $want, 60 s after \"$word\""
    echo "\"$word\" moved Today to $want words ${shown} ms after its last key"
    words=$want
    sleep 4  # the next word a change of its own, past the store's spacing
done

if has_crumb 'main_thread_unresponsive'; then
    grep 'main_thread' "$crumbs"
    fail "the diagnostics journal records a main-thread hang"
fi
stop_program
echo "over a year of typing, each typed word reached Today; no hang journaled; SIGTERM exits 0"
