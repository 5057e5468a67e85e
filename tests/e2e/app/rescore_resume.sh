#!/usr/bin/env bash
# The real application resumes a language re-score that the last run left
# unfinished: the preferences hold its keys and its languages, the same as the
# typing languages, so the launch re-scores the words after the saved time,
# rebuilds their days and removes the keys, without a failure. A quit during
# the next one stops it without a failure line.
#   rescore_resume.sh <tarnwick> <history_fill>
set -euo pipefail
app=$1 fill=$2
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
prefs=$TARNWICK_HOME/config/preferences.json
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
until_true() {  # seconds command... -> 0 once the command succeeds
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
has_crumb() { grep -q "$1" "$crumbs" 2>/dev/null; }
keys_gone() { ! grep -q 'reScoreInProgress\|reScoreLanguages\|reScoreLastProcessedTimestamp' "$prefs"; }
interrupted_run() {  # the keys a re-score leaves when it is stopped, for the languages $1
    local saved=$(( $(date +%s) * 1000 - 3600000 ))
    cat >"$prefs" <<JSON
{"hasCompletedOnboarding": true, "typingLanguages": ["en"], "reScoreInProgress": true,
 "reScoreLanguageSetVersion": 0, "reScoreLanguages": ["$1"], "reScoreLastProcessedTimestamp": $saved}
JSON
}

mkdir -p "$TARNWICK_HOME/config"
"$fill" fill 20000 >/dev/null || fail "the history could not be made"

interrupted_run en
"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
until_true 120 has_crumb 'database_ready' || fail "the database did not open"
until_true 120 keys_gone || fail "the interrupted re-score was not finished"
has_crumb 're_score_failed' && fail "the resumed re-score failed"
kill -TERM "$app_pid"
wait "$app_pid" || fail "exit status $?"
grep -q 'backfill_failed' "$crumbs" && fail "a re-score job was logged as failed at the quit"
echo "the launch resumed the interrupted re-score and removed its keys"

# Other languages now: the keys go and nothing is re-scored.
: >"$crumbs"
interrupted_run de
"$app" >"$work/app2.out" 2>"$work/app2.err" & app_pid=$!
pids+=($app_pid)
until_true 120 keys_gone || fail "the stale re-score keys were kept"
has_crumb 're_score_failed' && fail "a stale re-score was run"
kill -TERM "$app_pid"
wait "$app_pid" || fail "second exit status $?"
echo "with other languages stored the launch only cleared the keys"
