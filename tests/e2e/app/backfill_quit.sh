#!/usr/bin/env bash
# The real application on a large history whose spelling repairs are owed:
# SIGTERM while the repair runs ends the program within 5 s with a clean exit,
# the repair stopping (one line, no failure) with its progress saved; the next
# launch finishes it from there. Then an unclean exit: the next open scans the
# file again (a damaged file is salvaged or kept for the recovery screen).
#   backfill_quit.sh <tarnwick> <history_fill>
set -euo pipefail
app=$1 fill=$2
words=${TARNWICK_E2E_HISTORY_WORDS:-600000}
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

# Waits are bounded in wall-clock seconds, not in polls: under load each poll
# takes longer than its sleep.
wait_for_exit() {  # pid seconds -> exit status, or 124 once killed at the bound
    local pid=$1 seconds=$2 status=0
    # A guard kills the program at the bound; `wait` itself returns the moment
    # the program ends, so the measured quit time has no polling in it.
    ( trap 'kill "${nap:-}" 2>/dev/null; exit 0' TERM
      sleep "$seconds" & nap=$!
      wait "$nap"
      kill -KILL "$pid" 2>/dev/null && : >"$work/killed-$pid" ) &
    local guard=$!
    wait "$pid" || status=$?
    kill -TERM "$guard" 2>/dev/null || true
    wait "$guard" 2>/dev/null || true
    [ -e "$work/killed-$pid" ] && return 124
    return "$status"
}
until_true() {  # seconds command... -> 0 once the command succeeds
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
has_crumb() { grep -q "$1" "$crumbs" 2>/dev/null; }
progress_saved() {  # the running repair has saved some progress
    local saved
    saved=$("$fill" peek 2>/dev/null | awk '$1 == "progress" { print $2 }')
    [ "${saved:-0}" -gt 0 ]
}
value() { awk -v k="$1" '$1 == k { print $2 }' "$work/progress.txt"; }

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$fill" fill "$words" >/dev/null || fail "the history could not be made"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
until_true 120 has_crumb 'starting_spell_check_backfill_for_existing_word_events' || fail "the spelling repair did not start"
# The quit comes once the repair has saved progress, however long its first
# pages take under load.
until_true 120 progress_saved || fail "the spelling repair saved no progress"
began=$(date +%s%N)
kill -TERM "$app_pid"
status=0; wait_for_exit "$app_pid" 15 || status=$?
elapsed_ms=$(( ($(date +%s%N) - began) / 1000000 ))
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
[ "$elapsed_ms" -le 5000 ] || fail "the quit took $elapsed_ms ms"
grep -q 'background_job_stopped_for_quit' "$crumbs" || fail "the repair did not log its stop"
grep -q 'backfill_failed' "$crumbs" && fail "the stopped repair was logged as failed"
grep -q '"didExitCleanly":true' "$TARNWICK_HOME/state/Diagnostics/session-state.json" || fail "no clean exit recorded"
"$fill" progress >"$work/progress.txt" || fail "the history could not be read"
first=$(value progress) last=$(value last)
grep -q '^done$' "$work/progress.txt" && fail "the repair finished before the quit: make the history larger"
[ "$first" -gt 0 ] && [ "$first" -lt "$last" ] || fail "no progress saved mid-way ($first of $last)"
echo "SIGTERM during the spelling repair: exit in $elapsed_ms ms, progress $first of $last saved"

"$app" >"$work/app2.out" 2>"$work/app2.err" & app_pid=$!
pids+=($app_pid)
until_true 300 has_crumb 'spell_check_backfill_complete' || fail "the repair did not finish after the relaunch"
kill -TERM "$app_pid"
status=0; wait_for_exit "$app_pid" 15 || status=$?
[ "$status" -eq 0 ] || fail "second SIGTERM exit status $status"
"$fill" progress >"$work/progress.txt" || fail "the history could not be read"
grep -q '^done$' "$work/progress.txt" || fail "the repair's marker is missing"
echo "the relaunch finished the repair from its saved progress"

# A killed run: the next open scans the whole file and finds the damage.
: >"$crumbs"
"$app" >"$work/app3.out" 2>"$work/app3.err" & app_pid=$!
pids+=($app_pid)
until_true 120 has_crumb 'database_ready' || fail "the third launch did not open the database"
kill -KILL "$app_pid"; wait "$app_pid" 2>/dev/null || true
[ -e "$TARNWICK_HOME/data/tarnwick.sqlite.in-use" ] || fail "a killed run left no in-use mark"
size=$(stat -c %s "$TARNWICK_HOME/data/tarnwick.sqlite")
printf '\x5a%.0s' $(seq 1 4096) | dd of="$TARNWICK_HOME/data/tarnwick.sqlite" bs=4096 seek=$(( size / 4096 / 2 )) conv=notrunc status=none
: >"$crumbs"
"$app" >"$work/app4.out" 2>"$work/app4.err" & app_pid=$!
pids+=($app_pid)
until_true 300 has_crumb 'database_ready\|database_setup_failed' || fail "the launch after the kill neither opened the database nor stopped"
# Every row read back into a new file (the damaged one kept aside), or the
# damaged file kept in place behind the recovery screen: never silently lost.
if grep -q 'database_ready' "$crumbs"; then
    ls "$TARNWICK_HOME/data" | grep -q '\.unreadable-' || fail "the damaged file was not kept aside"
else
    [ "$(stat -c %s "$TARNWICK_HOME/data/tarnwick.sqlite")" -eq "$size" ] || fail "the damaged file was not kept"
fi
kill -TERM "$app_pid"
status=0; wait_for_exit "$app_pid" 15 || status=$?
[ "$status" -eq 0 ] || fail "fourth SIGTERM exit status $status"
echo "after a kill the open scanned the file and kept the damaged one"
