#!/usr/bin/env bash
# The real application on a large history whose spelling repairs are owed:
# SIGTERM while the repair runs ends the program within 5 s with a clean exit,
# the repair stopping (one line, no failure) with its progress saved; the next
# launch finishes it from there. Then an unclean exit: the next launch starts
# at once and scans the file beside the program, tells the user of the damage
# it finds, and the launch after salvages the file or keeps it for the
# recovery screen.
#   backfill_quit.sh <tarnwick> <history_fill>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 fill=$2
words=${TARNWICK_E2E_HISTORY_WORDS:-600000}
progress_saved() {  # the running repair has saved some progress
    local saved
    saved=$("$fill" peek 2>/dev/null | awk '$1 == "progress" { print $2 }')
    [ "${saved:-0}" -gt 0 ]
}
value() { awk -v k="$1" '$1 == k { print $2 }' "$work/progress.txt"; }

preferences
"$fill" fill "$words" >/dev/null || fail "the history could not be made"

start_program
wait_for 120 has_crumb 'starting_spell_check_backfill_for_existing_word_events' || fail "the spelling repair did not start"
# The quit comes once the repair has saved progress, however long its first
# pages take under load.
wait_for 120 progress_saved || fail "the spelling repair saved no progress"
began=$(date +%s%N)
kill -TERM "$app_pid"
status=0; wait_for_exit "$app_pid" 15 || status=$?
elapsed_ms=$(( ($(date +%s%N) - began) / 1000000 ))
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
[ "$elapsed_ms" -le 5000 ] || fail "the quit took $elapsed_ms ms"
has_crumb 'background_job_stopped_for_quit' || fail "the repair did not log its stop"
has_crumb 'backfill_failed' && fail "the stopped repair was logged as failed"
grep -q '"didExitCleanly":true' "$TARNWICK_HOME/state/Diagnostics/session-state.json" || fail "no clean exit recorded"
"$fill" progress >"$work/progress.txt" || fail "the history could not be read"
first=$(value progress) last=$(value last)
grep -q '^done$' "$work/progress.txt" && fail "the repair finished before the quit: make the history larger"
[ "$first" -gt 0 ] && [ "$first" -lt "$last" ] || fail "no progress saved mid-way ($first of $last)"
echo "SIGTERM during the spelling repair: exit in $elapsed_ms ms, progress $first of $last saved"

start_program
wait_for 300 has_crumb 'spell_check_backfill_complete' || fail "the repair did not finish after the relaunch"
stop_program "second SIGTERM"
"$fill" progress >"$work/progress.txt" || fail "the history could not be read"
grep -q '^done$' "$work/progress.txt" || fail "the repair's marker is missing"
echo "the relaunch finished the repair from its saved progress"

# A killed run: the next launch scans the whole file beside the program and finds the damage.
: >"$crumbs"
start_program
await_database 120
kill -KILL "$app_pid"; wait "$app_pid" 2>/dev/null || true
[ -e "$TARNWICK_HOME/data/tarnwick.sqlite.in-use" ] || fail "a killed run left no in-use mark"
size=$(stat -c %s "$TARNWICK_HOME/data/tarnwick.sqlite")
printf '\x5a%.0s' $(seq 1 4096) | dd of="$TARNWICK_HOME/data/tarnwick.sqlite" bs=4096 seek=$(( size / 4096 / 2 )) conv=notrunc status=none
: >"$crumbs"
began=$(date +%s%N)
start_program
await_database 30
ready_ms=$(( ($(date +%s%N) - began) / 1000000 ))
[ -e "$TARNWICK_HOME/data/tarnwick.sqlite.scan-owed" ] || fail "the launch after the kill owes no scan"
wait_for 300 has_crumb 'integrity_scan_found_damage' || fail "the scan beside the program did not find the damage"
wait_for 30 has_window 'Typing History' || fail "the user was not told of the damage"
[ -e "$TARNWICK_HOME/data/tarnwick.sqlite.damage-found" ] || fail "the damage was not kept for the next launch"
stop_program "fourth SIGTERM"
# That run went on writing to the file, as the program does until the user acts.
damaged=$(sha256sum <"$TARNWICK_HOME/data/tarnwick.sqlite")
echo "after a kill the database opened in $ready_ms ms; the scan beside the program found the damage"

: >"$crumbs"
start_program
wait_for 300 has_crumb 'database_ready\|database_setup_failed' || fail "the launch after the scan neither opened the database nor stopped"
# Every row read back into a new file (the damaged one kept aside), or the
# damaged file kept in place behind the recovery screen: never silently lost.
if has_crumb 'database_ready'; then
    contains "$(ls "$TARNWICK_HOME/data")" '\.unreadable-' || fail "the damaged file was not kept aside"
    [ ! -e "$TARNWICK_HOME/data/tarnwick.sqlite.damage-found" ] || fail "the salvaged file is still marked damaged"
else
    [ "$(sha256sum <"$TARNWICK_HOME/data/tarnwick.sqlite")" = "$damaged" ] || fail "the damaged file was not kept"
fi
stop_program "fifth SIGTERM"
echo "the launch after the scan salvaged the damaged file or kept it"
