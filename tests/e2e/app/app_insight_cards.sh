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
app=$1 probe=$2
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
source=com.apple.keylayout.US
word=zephyrquill
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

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
evaluations() { crumb_count insight_unlock_eval_success_reason_total_ms_input_source; }

wait_for_exit() {  # pid -> exit status, or 124 after 15 s
    local pid=$1
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    return 124
}

start_app() {
    local opened
    opened=$(crumb_count database_ready)
    "$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
    pids+=($app_pid)
    wait_for 30 crumbs_above database_ready "${opened:-0}" || fail "the database did not open"
}
stop_app() {
    kill -TERM "$app_pid"
    local status=0
    wait_for_exit "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
setxkbmap us

# --- a first run makes the database and its key; the seed goes in while stopped
start_app
sleep 1
stop_app
"$probe" seed "$source" "$word" >/dev/null 2>"$work/probe.err" || { cat "$work/probe.err"; fail "seed failed"; }
"$probe" age "$source" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "age failed"; }

# --- the launch evaluates the layout
before=$(evaluations)
start_app
wait_for 60 crumbs_above insight_unlock_eval_success_reason_total_ms_input_source "${before:-0}" \
    || fail "no insight evaluation succeeded at launch"

# --- the typed word is nowhere in plain text, the WAL of the running program included
ls "$TARNWICK_HOME"/data/*.sqlite-wal >/dev/null 2>&1 || fail "no WAL beside the running program's database"
for file in "$TARNWICK_HOME"/data/*.sqlite* "$TARNWICK_HOME"/config/*; do
    [ -f "$file" ] || continue
    if strings -a "$file" | grep -qi "$word"; then fail "'$word' readable in ${file#$TARNWICK_HOME/}"; fi
done
if grep -rqi "$word" "$TARNWICK_HOME/state" 2>/dev/null; then fail "'$word' in the diagnostics"; fi
echo "no typed word in the database, its WAL, the settings or the diagnostics"
stop_app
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

# --- SIGTERM while the launch evaluation runs
"$probe" bulk "$source" 40000 >/dev/null 2>"$work/probe.err" || { cat "$work/probe.err"; fail "bulk failed"; }
before=$(evaluations)
start_app
sleep 0.3  # the evaluation of 40000 words takes about a second here
stop_app
[ "$(crumb_count insight_unlock_eval_failed)" -eq 0 ] || fail "quitting was logged as a failed evaluation"
if [ "$(evaluations)" -gt "$before" ]; then
    echo "a SIGTERM at launch quits cleanly (the evaluation had finished first)"
else
    echo "a SIGTERM during the launch evaluation quits cleanly"
fi
