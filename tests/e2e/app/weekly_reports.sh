#!/usr/bin/env bash
# The real program on a database with last week's typing stores last week's
# reports (all layouts and the one typed in) at launch, only in the encrypted
# database; a second launch adds none; SIGTERM ends both with status 0.
#   weekly_reports.sh <tarnwick> <weekly_reports_probe>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2
reports() { "$probe" count | awk -v k="$1" '$1 == k { print $2 }'; }
last_week_stored() { [ "$(reports last)" -ge 2 ]; }
launch_and_quit() {  # waits for the database, then for last week's reports, or 3 s when `idle`; then SIGTERM
    : >"$crumbs" 2>/dev/null || true
    start_program
    await_database 60
    if [ "$1" = idle ]; then
        sleep 3  # a run that finds nothing missing leaves no trace: it gets this long to write anything
    else
        wait_for 30 last_week_stored || true
    fi
    stop_program
}

preferences
"$probe" seed >/dev/null || fail "the typing could not be stored"

launch_and_quit reports
[ "$(reports last)" -eq 2 ] || fail "last week has $(reports last) reports, not 2"
has_crumb 'weekly_report_scheduler_failed' && fail "the report run failed"
first_total=$(reports total)

launch_and_quit idle
[ "$(reports total)" -eq "$first_total" ] || fail "the second launch changed the reports: $(reports total)"
grep -rq 'burst_wpm' "$TARNWICK_HOME/config" "$TARNWICK_HOME/state" && fail "a report left the database"
echo "last week's reports stored once ($first_total rows), SIGTERM exits 0"
