#!/usr/bin/env bash
# The real application resumes a language re-score that the last run left
# unfinished: the preferences hold its keys and its languages, the same as the
# typing languages, so the launch re-scores the words after the saved time,
# rebuilds their days and removes the keys, without a failure. A quit during
# the next one stops it without a failure line.
#   rescore_resume.sh <tarnwick> <history_fill>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 fill=$2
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
start_program
await_database 120
wait_for 120 keys_gone || fail "the interrupted re-score was not finished"
has_crumb 're_score_failed' && fail "the resumed re-score failed"
stop_program
has_crumb 'backfill_failed' && fail "a re-score job was logged as failed at the quit"
echo "the launch resumed the interrupted re-score and removed its keys"

# Other languages now: the keys go and nothing is re-scored.
: >"$crumbs"
interrupted_run de
start_program
wait_for 120 keys_gone || fail "the stale re-score keys were kept"
has_crumb 're_score_failed' && fail "a stale re-score was run"
stop_program "second SIGTERM"
echo "with other languages stored the launch only cleared the keys"
