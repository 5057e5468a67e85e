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
. "$(dirname "$0")/app_start.sh"
app=$1 probe=$2 names=$3 window=$4
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
pids=()
app_pid=
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "active window: $(xdotool getactivewindow getwindowname 2>/dev/null || true)"
    grep -v 'db_read_slow' "$crumbs" 2>/dev/null | tail -30 || true
    tail -20 "$work/app.err" 2>/dev/null || true
    exit 1
}
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
words_typed() {  # Today's Words typed without separators; "-" while the card shows no figure
    "$names" 2>/dev/null | sed -n 's/.*\tWords typed: \([0-9,]*\)$/\1/p' | head -n 1 | tr -d , | grep . || echo -
}

setxkbmap us 2>/dev/null || true
mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" year 1500 >"$work/year.txt" || fail "the year of typing could not be stored"
grep -q '^words 547500$' "$work/year.txt" || { cat "$work/year.txt"; fail "the stored year is not 547,500 words"; }

"$window" >/dev/null 2>&1 & pids+=($!)
typing=
for _ in $(seq 1 300); do
    typing=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' 2>/dev/null | head -n 1 || true)
    [ -n "$typing" ] && break
    sleep 0.1
done
[ -n "$typing" ] || fail "the test window did not appear"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window
for _ in $(seq 1 150); do "$names" 2>/dev/null | grep -q $'\tTop apps$' && break; sleep 0.2; done
"$names" | grep -q $'\tTop apps$' || fail "the program does not open on the Overview"

# Focus moves once so the accessibility bus reports the field.
activate "$typing"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 2
xdotool type --delay 110 'warm up first '
# The launch's own work over the year (its reads queue for seconds on a
# loaded machine) settles first: the warm-up's words reach Today, and the
# journal goes three seconds without a slow read.
words=-
for _ in $(seq 1 180); do
    words=$(words_typed)
    [ "$words" != - ] && [ "$words" -ge 1 ] && break
    sleep 0.5
done
[ "$words" != - ] && [ "$words" -ge 1 ] || fail "the warm-up's words never reached Today ($words)"
quiet=0
for _ in $(seq 1 120); do
    slow=$(grep -c 'db_read_slow' "$crumbs" || true)
    sleep 1
    if [ "$(grep -c 'db_read_slow' "$crumbs" || true)" = "$slow" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    [ "$quiet" -ge 3 ] && break
done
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
    sleep 4
done

if grep -q 'main_thread_unresponsive' "$crumbs" 2>/dev/null; then
    grep 'main_thread' "$crumbs"
    fail "the diagnostics journal records a main-thread hang"
fi
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "over a year of typing, each typed word reached Today; no hang journaled; SIGTERM exits 0"
