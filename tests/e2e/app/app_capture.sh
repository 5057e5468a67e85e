#!/usr/bin/env bash
# The real application with onboarding done: typing in another program is
# recorded while it runs; SIGTERM drains capture and closes the focus session
# and the database before it exits; the next launch finds a clean last run,
# recomputes mastery, and the per-key diagnosis of the database names the key
# of a slip repeated through a paragraph.
#   app_capture.sh <tarnwick> <capture_road> <test_window>
set -euo pipefail
. "$(dirname "$0")/app_start.sh"
app=$1 road=$2 window=$3
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/app.err" 2>/dev/null | tail -20 || true; exit 1; }

wait_for_exit() {  # pid -> exit status, or 124 after 15 s
    local pid=$1
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    return 124
}

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 & pids+=($!)
wid=""
for _ in $(seq 1 300); do  # a loaded desktop can take a while to map it
    wid=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the test window did not appear"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
for _ in $(seq 1 150); do
    grep -q 'database_ready' "$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log" 2>/dev/null && break
    sleep 0.1
done
grep -q 'database_ready' "$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log" || fail "the database did not open"
# Capture starts after the start-up jobs.
await_capture_and_window

# Focus moves once so the accessibility bus reports the field; the privacy
# check then settles (a warm-up line may land before it does).
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --delay 150 Tab
sleep 1
xdotool key --delay 150 Tab
sleep 3
xdotool type --delay 110 'warm up first '
sleep 2
xdotool type --delay 110 'pack my box with five dozen liquor jugs sad were '
sleep 2
# A paragraph with one slip again and again: after t the g is struck and at
# once erased, then the word goes on with h.
slipped=(the then them they there these other mother rather father bath path
    with both math moth cloth teeth north truth think thin thick throw three those thank through)
for word in "${slipped[@]}"; do
    head=${word%%th*}t
    xdotool type --delay 110 "${head}g"
    xdotool key --delay 110 BackSpace
    xdotool type --delay 110 "h${word#*th} "
done
sleep 2

kill -TERM "$app_pid"
status=0; wait_for_exit "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
grep -q '"didExitCleanly":true' "$TARNWICK_HOME/state/Diagnostics/session-state.json" || fail "no clean exit recorded"

"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
for word in pack box with five dozen liquor sad were; do
    grep -qE "^word final=$word " "$work/dump.txt" || { cat "$work/dump.txt"; fail "word '$word' not stored"; }
done
grep -qE '^session start=[0-9]+ end=[0-9]+ ' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no closed focus session"; }
grep -q '^session .* end=open' "$work/dump.txt" && { cat "$work/dump.txt"; fail "a focus session was left open"; }
grep -q '^integrity ok$' "$work/dump.txt" || fail "integrity check failed"
for word in mother teeth throw; do
    grep -qE "^word final=$word .*corrected=1 " "$work/dump.txt" || { grep '^word' "$work/dump.txt"; fail "corrected word '$word' not stored"; }
done
echo "words, a closed focus session and a clean exit after SIGTERM"

# Every stored word counted its letter trigrams, classified in the same write
# on the US layout: s-a-d reverses direction on one hand without an index
# finger, e-r-e skips over the middle finger, l-i-q crosses hands.
for expected in 'sad total=[0-9]+ class=redirect severity=16' 'ere total=[0-9]+ class=sfs severity=0' \
    'liq total=[0-9]+ class=unclassified severity=0'; do
    grep -qE "^trigram $expected$" "$work/dump.txt" || { grep '^trigram' "$work/dump.txt"; fail "no trigram '$expected'"; }
done
grep -q '^trigram .* class=NULL' "$work/dump.txt" && { grep '^trigram' "$work/dump.txt"; fail "a trigram left pending"; }
echo "letter trigrams of the typed words, classified"

# A minute passes: the next launch's start-up job recomputes mastery.
first_stamp=$(sed -n 's/^mastery stamp=//p' "$work/dump.txt")
"$road" age-mastery 2>"$work/age.err" || { cat "$work/age.err"; fail "could not age the mastery stamp"; }

"$app" >"$work/app2.out" 2>"$work/app2.err" & app_pid=$!
pids+=($app_pid)
sleep 6
[ ! -e "$TARNWICK_HOME/state/Diagnostics/last-unclean-session.json" ] || fail "the second launch reported an unclean session"
kill -TERM "$app_pid"
status=0; wait_for_exit "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "second SIGTERM exit status $status"
echo "second launch: no unclean-session report"

"$road" dump >"$work/dump2.txt" 2>"$work/dump2.err" || { cat "$work/dump2.err"; fail "second dump failed"; }
stamp=$(sed -n 's/^mastery stamp=//p' "$work/dump2.txt")
[[ "$stamp" =~ ^[0-9]+$ ]] && [ "$stamp" != "$first_stamp" ] || { grep '^mastery\|^key' "$work/dump2.txt"; fail "no new mastery stamp ($first_stamp -> $stamp)"; }
for key in p b j q; do
    grep -qE "^key $key flags=[0-9]+ mastery=[0-9.e+-]+ computed=$stamp$" "$work/dump2.txt" \
        || { grep '^key' "$work/dump2.txt"; fail "key '$key' has no mastery of the run at $stamp"; }
done
grep -qE '^key .* mastery=NULL' "$work/dump2.txt" && { grep '^key' "$work/dump2.txt"; fail "a key left without mastery"; }
echo "second launch: mastery recomputed and stamped"

# The per-key diagnosis of that database: the slipped g, erased after t in
# every word of the paragraph, has the transition t->g as its reason.
"$road" diagnose >"$work/diagnose.txt" 2>"$work/diagnose.err" || { cat "$work/diagnose.txt" "$work/diagnose.err"; fail "diagnosis failed"; }
grep -qE '^reason g badTransition t.g [0-9]+% err$' "$work/diagnose.txt" \
    || { cat "$work/diagnose.txt"; grep -E '^word final=' "$work/dump2.txt" | head -40; fail "the slipped key has no reason"; }
grep -E '^reason g ' "$work/diagnose.txt" | sed 's/^/  /'
echo "per-key diagnosis: the slipped key has its reason"
