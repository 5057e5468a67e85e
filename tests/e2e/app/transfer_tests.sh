#!/usr/bin/env bash
# The real program's start-up job on a database with transfer tests: the word
# test past due expires, the never-judged expired word is judged once, the
# key-pair focus that got faster is resolved and the next pair promoted with a
# test of its own; the tick and backfill marks are stored, only in the database.
#   transfer_tests.sh <tarnwick> <transfer_tests_probe>
set -euo pipefail
app=$1 probe=$2
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; "$probe" show 2>&1 || true; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" seed >/dev/null || fail "the tests could not be stored"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
for _ in $(seq 1 600); do
    grep -q 'database_ready' "$crumbs" 2>/dev/null && break
    sleep 0.1
done
grep -q 'database_ready' "$crumbs" || fail "the database did not open"
for _ in $(seq 1 300); do
    "$probe" show 2>/dev/null | grep -q 'setting transfer_resolver_last_tick_ms_v1' && break
    sleep 0.1
done
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"

shown=$("$probe" show)
expected="river expired
lake expired
th resolved_pass
he scheduled
focus th resolved
focus he active
setting transfer_backfill_v1_complete
setting transfer_resolver_last_tick_ms_v1"
[ "$shown" = "$expected" ] || fail "after start-up: $shown"
grep -q 'transfer_test_startup_tick_failed' "$crumbs" && fail "the start-up job failed"
grep -rq 'transfer_' "$TARNWICK_HOME/config" && fail "a transfer mark left the database"
echo "start-up resolved the due tests, promoted the next focus and stored its marks"
