#!/usr/bin/env bash
# The real program on a database with last week's typing stores last week's
# reports (all layouts and the one typed in) at launch, only in the encrypted
# database; a second launch adds none; SIGTERM ends both with status 0.
#   weekly_reports.sh <tarnwick> <weekly_reports_probe>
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
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
reports() { "$probe" count | awk -v k="$1" '$1 == k { print $2 }'; }
launch_and_quit() {  # waits for the database, then for last week's reports (polls of 0.1 s) or 3 s when `idle`, then SIGTERM
    : >"$crumbs" 2>/dev/null || true
    "$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
    for _ in $(seq 1 600); do
        grep -q 'database_ready' "$crumbs" 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'database_ready' "$crumbs" || fail "the database did not open"
    if [ "$1" = idle ]; then
        sleep 3
    else
        for _ in $(seq 1 "$1"); do
            [ "$(reports last)" -ge 2 ] && break
            sleep 0.1
        done
    fi
    kill -TERM "$app_pid"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" seed >/dev/null || fail "the typing could not be stored"

launch_and_quit 300
[ "$(reports last)" -eq 2 ] || fail "last week has $(reports last) reports, not 2"
grep -q 'weekly_report_scheduler_failed' "$crumbs" && fail "the report run failed"
first_total=$(reports total)

# The run of a launch that finds nothing missing leaves no trace: it gets 3 s.
launch_and_quit idle
[ "$(reports total)" -eq "$first_total" ] || fail "the second launch changed the reports: $(reports total)"
grep -rq 'burst_wpm' "$TARNWICK_HOME/config" "$TARNWICK_HOME/state" && fail "a report left the database"
echo "last week's reports stored once ($first_total rows), SIGTERM exits 0"
