#!/usr/bin/env bash
# Starts the real application on the test desktop, waits for its main window,
# checks its icon, quits it with Ctrl+Q and expects a clean exit. Then the same through SIGTERM.
# Then, with a quarantined migration's flag beside the database, the window
# shows Database Diagnostics, its counts' long table names wrapped whole in
# their column; with the identity beside the database changed, the Database
# Restore Check, whose button binds it again (both pictured with and without
# a compositor).
#   app_window.sh <tarnwick> <accessible_names> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 shot=$3 pictures=$4
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_program
wait_for 10 has_window Tarnwick || fail "no main window appeared"
wid=$(window_titled Tarnwick)
echo "main window $wid is up"
# The window carries the program's own icon (the logo), largest size included.
icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null || true)
case "$icon" in
    *"Icon (16 x 16)"*"Icon (128 x 128)"*) echo "window icon: the logo, 16 to 128 px" ;;
    *) fail "the main window has no icon of its own" ;;
esac
activate "$wid"
xdotool key --clearmodifiers ctrl+q
status=0; wait_for_exit "$app_pid" 10 || status=$?
[ "$status" -eq 0 ] || fail "Ctrl+Q exit status $status"
echo "quit from the keyboard: exit 0"

start_program
wait_for 10 has_window Tarnwick || fail "no main window on the second start"
stop_program
echo "quit on SIGTERM: exit 0"

mkdir -p "$pictures" "$TARNWICK_HOME/data"
cat >"$TARNWICK_HOME/data/cwe_quarantine.json" <<'JSON'
{"schema_version": 1, "migration_id": "v84_provenance", "reason_code": "contract_failed",
 "sqlite_version": "3.46.1", "created_ms": 0,
 "counts": {"daily_stats": 3, "keystroke_replay": 12, "letter_transitions": 40, "word_events": 1200}}
JSON
start_program
await_window
wait_for 30 has_name 'Database Diagnostics' || fail "the quarantine flag shows no Database Diagnostics"
for label in keystroke_replay letter_transitions daily_stats; do
    has_name "$label" || fail "the counts card has no row $label"
done
sleep 0.5  # the page's first frame
picture "$wid" "$pictures/e2e-database-diagnostics.png"
start_compositor
screen_picture "$pictures/e2e-database-diagnostics-composited.png"
stop_compositor
stop_program
echo "a quarantined migration shows Database Diagnostics"

# A database whose install identity no longer matches (its sidecar's nonce
# changed) shows the Restore Check; its button, clicked, binds the database
# again and the program goes on to the dashboard.
rm "$TARNWICK_HOME/data/cwe_quarantine.json"
sidecar=$TARNWICK_HOME/data/install_identity.json
[ -f "$sidecar" ] || fail "the program left no install identity beside its database"
sed -i 's/"keychainNonce": *"[^"]*"/"keychainNonce": "from-another-machine"/' "$sidecar"
preferences  # onboarding done: the dashboard follows
start_program
await_window
wait_for 30 has_name 'Database Restore Check' || fail "a changed install identity shows no Restore Check"
sleep 0.5  # the page's first frame
picture "$wid" "$pictures/e2e-database-restore-check.png"
start_compositor
screen_picture "$pictures/e2e-database-restore-check-composited.png"
stop_compositor
where=$(extents 'push button' 'This database is mine')
[ -n "$where" ] && [ "$where" != none ] || fail "the Restore Check has no \"This database is mine\" button on the screen"
read -r x y w h <<<"$where"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for 30 eval '! has_name "Database Restore Check"' || fail "\"This database is mine\" left the Restore Check up"
wait_for 30 has_name 'Top apps' || fail "the confirmed database does not open on the dashboard"
stop_program
echo "a changed install identity shows the Restore Check, and its button binds the database again"
