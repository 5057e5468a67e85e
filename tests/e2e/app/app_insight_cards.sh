#!/usr/bin/env bash
# The real application evaluates the insight cards of the current layout at
# launch, on a database seeded with four days of typing:
#  - the layout's evaluation state row and its cards are stored, and today's
#    word aggregates and the personal bests are computed;
#  - no typed word can be read in the database file, its WAL, the settings or
#    the diagnostics (the cards' evidence names a corrected word);
#  - a SIGTERM while the launch evaluation of a long history runs quits with
#    status 0, and the stopped evaluation is not logged as a failure.
#   app_insight_cards.sh <tarnwick> <insight_probe>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2
source=com.apple.keylayout.US
word=zephyrquill
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }
evaluations() { crumb_count insight_unlock_eval_success_reason_total_ms_input_source; }

preferences
setxkbmap us

# --- a first run makes the database and its key (and quits once it has
# evaluated the layout's insights, its first start-up job); the seed goes in
# while stopped
start_program
await_database
wait_for 30 has_crumb insight_unlock_eval_success || true
stop_program
"$probe" seed "$source" "$word" >/dev/null 2>"$work/probe.err" || { cat "$work/probe.err"; fail "seed failed"; }
"$probe" age "$source" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "age failed"; }

# --- the launch evaluates the layout
before=$(evaluations)
start_program
await_database
wait_for 60 crumbs_above insight_unlock_eval_success_reason_total_ms_input_source "$before" \
    || fail "no insight evaluation succeeded at launch"

# --- the typed word is nowhere in plain text, the WAL of the running program included
ls "$TARNWICK_HOME"/data/*.sqlite-wal >/dev/null 2>&1 || fail "no WAL beside the running program's database"
for file in "$TARNWICK_HOME"/data/*.sqlite* "$TARNWICK_HOME"/config/*; do
    [ -f "$file" ] || continue
    if contains "$(strings -a "$file")" -i -- "$word"; then fail "'$word' readable in ${file#$TARNWICK_HOME/}"; fi
done
if grep -rqi "$word" "$TARNWICK_HOME/state" 2>/dev/null; then fail "'$word' in the diagnostics"; fi
echo "no typed word in the database, its WAL, the settings or the diagnostics"
stop_program
"$probe" dump "$source" >"$work/dump.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "dump failed"; }
grep -qE '^state words=640 success=yes error=none$' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no evaluation state"; }
grep -qE '^card rank=1 ' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no cards stored"; }
grep -qE '^card .* id=insight\.error_twin ' "$work/dump.txt" || { cat "$work/dump.txt"; fail "the corrected word made no card"; }
grep -qE '^aggregate today app_words=([1-9][0-9]*) bucket_words=\1$' "$work/dump.txt" \
    || { cat "$work/dump.txt"; fail "today's words were not aggregated"; }
grep -qx 'pb best_daily_accuracy=95' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no accuracy best"; }
grep -qx 'pb longest_streak_days=4' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no streak best"; }
echo "launch evaluation: state row and $(grep -c '^card ' "$work/dump.txt") cards stored"
cat "$work/dump.txt"

# --- SIGTERM while the launch evaluation runs. The launch hands the
# evaluation to the task pool before it starts the history jobs, so the first
# of those in the journal says the evaluation has begun; a history this long
# takes it seconds. Stopped, it stores no state row (the probe forgot the last
# one) and logs no success; finished first, the case did not happen.
"$probe" bulk "$source" 100000 >/dev/null 2>"$work/probe.err" || { cat "$work/probe.err"; fail "bulk failed"; }
before=$(evaluations)
jobs_before=$(crumb_count 'rescore_backfill_\|spell_check_backfill')
start_program
await_database
wait_for 60 crumbs_above 'rescore_backfill_\|spell_check_backfill' "$jobs_before" || fail "the launch started no history job"
stop_program
[ "$(crumb_count insight_unlock_eval_failed)" -eq 0 ] || fail "quitting was logged as a failed evaluation"
[ "$(evaluations)" -eq "$before" ] || fail "the evaluation had finished before the SIGTERM: the case did not happen"
"$probe" dump "$source" >"$work/dump.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "dump failed"; }
grep -q '^state ' "$work/dump.txt" && { cat "$work/dump.txt"; fail "the stopped evaluation stored its state: $(grep '^state ' "$work/dump.txt")"; }
echo "a SIGTERM during the launch evaluation quits cleanly; the stopped evaluation stored nothing and logged no failure"
