#!/usr/bin/env bash
# The real program's start-up job on a database with transfer tests: the word
# test past due expires, the never-judged expired word is judged once, the
# key-pair focus that got faster is resolved and the next pair promoted with a
# test of its own; the tick and backfill marks are stored, only in the database.
#   transfer_tests.sh <tarnwick> <transfer_tests_probe>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2
failure_details() { "$probe" show 2>&1 || true; show_program_logs; }
ticked() { contains "$("$probe" show 2>/dev/null)" 'setting transfer_resolver_last_tick_ms_v1'; }

preferences
"$probe" seed >/dev/null || fail "the tests could not be stored"

start_program
await_database 60
wait_for 30 ticked || true
stop_program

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
has_crumb 'transfer_test_startup_tick_failed' && fail "the start-up job failed"
grep -rq 'transfer_' "$TARNWICK_HOME/config" && fail "a transfer mark left the database"
echo "start-up resolved the due tests, promoted the next focus and stored its marks"
