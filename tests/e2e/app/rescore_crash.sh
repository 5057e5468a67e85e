#!/usr/bin/env bash
# A language re-score killed mid-run: the real program re-scores the last two
# days of a large history after German is added on the Settings tab; SIGKILL
# while it runs leaves its keys in preferences.json; the next launch resumes
# it and finishes: every German word of those days is matched to German, no
# word is lost, each rebuilt day counts every word once, the database passes
# its integrity check and no failure is logged.
#   rescore_crash.sh <tarnwick> <history_fill> <accessible_names> <accessible_press>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 fill=$2 names=$3 press=$4
words=${RESCORE_CRASH_WORDS:-200000}
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() {
    cat "$prefs" 2>/dev/null
    grep -E 're_score|backfill|spell' "$crumbs" 2>/dev/null | tail -20
    show_program_logs
}
saved_time() { grep -oE '"reScoreLastProcessedTimestamp": *[0-9]+' "$prefs" 2>/dev/null | grep -oE '[0-9]+$'; }
keys_gone() { ! grep -q 'reScoreInProgress\|reScoreLanguages\|reScoreLastProcessedTimestamp' "$prefs"; }
value() { awk -v k="$1" '$1 == k { print $2 }' "$work/check.txt"; }

preferences '{"hasCompletedOnboarding": true, "typingLanguages": ["en"]}'
"$fill" recent "$words" >/dev/null || fail "the history could not be made"
echo "$words words of the last two days made (${SECONDS}s)"

# --- German added on the Settings tab starts the re-score; killed once it has saved a slice
start_program
await_window
await_database 60
settings_by_key
languages=$(tree | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true)
[ -n "$languages" ] || fail "no typing-languages header"
"$press" "$languages" || fail "the typing-languages list could not be opened"
"$press" "Add Language..." || fail "\"Add Language...\" could not be pressed"
wait_for 10 has_window 'Add Typing Language' || fail "no typing-language picker"
"$press" "German (de)" || fail "German is not offered"
# Polled closely: a slice of 100 words takes milliseconds.
slice_saved() {
    local i
    for ((i = 0; i < 3000; i++)); do
        grep -q '"reScoreLastProcessedTimestamp"' "$prefs" 2>/dev/null && return 0
        sleep 0.02
    done
    return 1
}
if ! slice_saved; then
    kill -TERM "$app_pid"; wait "$app_pid" || true
    "$fill" check || true
    fail "no re-score slice was saved"
fi
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
grep -q '"reScoreInProgress": *true' "$prefs" || fail "the re-score had ended before the kill; raise RESCORE_CRASH_WORDS"
grep -qE '"reScoreLanguages": *\[[^]]*"de"' "$prefs" || fail "the running re-score's languages were not stored"
killed_at=$(saved_time)
echo "killed the re-score after a slice ending at $killed_at (${SECONDS}s)"

# --- the next launch resumes and finishes it
: >"$crumbs"
start_program
# The days' rebuild commits before the keys go: the re-score removes them last.
wait_for 400 keys_gone || fail "the interrupted re-score was not finished"
has_crumb 're_score_failed' && fail "the resumed re-score failed"
stop_program
echo "the relaunch resumed the re-score and removed its keys (${SECONDS}s)"

# --- the database after it
"$fill" check >"$work/check.txt" || fail "the database could not be read"
cat "$work/check.txt"
[ "$(value integrity)" = ok ] || fail "integrity check: $(value integrity)"
[ "$(value words)" = "$words" ] || fail "$(value words) word events, $words filled"
[ "$(value german)" -gt 0 ] || fail "no German words in the last 48 hours"
[ "$(value german_matched)" = "$(value german)" ] ||
    fail "$(value german_matched) of $(value german) German words matched to German"
[ "$(value days)" -ge 2 ] || fail "the re-scored days have no daily rows"
[ "$(value day_words)" = "$(value day_events)" ] ||
    fail "the daily rows count $(value day_words) words, the days hold $(value day_events)"
echo "every German word re-scored, no word lost or counted twice, the database intact"
