#!/usr/bin/env bash
# The real program on a database with ten days of typing: Ctrl+5 opens the
# Trends tab, which shows its four charts (their titles in the accessibility
# tree, the accuracy line on the screen, saved as e2e-trends-tab.png), not the
# empty state; SIGTERM exits 0.
#   trends_tab.sh <tarnwick> <trends_probe> <accessible_names> <screenshot folder>
set -euo pipefail
app=$1 probe=$2 names=$3 shots=$4
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

mkdir -p "$TARNWICK_HOME/config" "$shots"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" seed >/dev/null || fail "the typing could not be stored"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+5

shown=
for _ in $(seq 1 100); do
    if "$names" 2>/dev/null | grep -q $'\tError-Free Streak$'; then shown=1; break; fi
    sleep 0.2
done
[ -n "$shown" ] || { "$names" | head -n 40 || true; fail "the Trends tab shows no charts"; }
for title in Accuracy WPM 'Correction Rate'; do
    "$names" | grep -q $'\t'"$title"'$' || fail "no \"$title\" chart"
done
"$names" | grep -q 'Start typing to see trends' && fail "the empty state is shown beside the charts"

sleep 1  # the entry animation
pixels=$("$probe" grab "$shots/e2e-trends-tab.png" | awk '$1 == "accuracy" { print $2 }')
[ "${pixels:-0}" -gt 200 ] || fail "the accuracy chart is not drawn ($pixels pixels of its colour)"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "the Trends tab shows four charts ($pixels accuracy pixels), SIGTERM exits 0"
