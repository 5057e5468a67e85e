#!/usr/bin/env bash
# The real program against an update feed on this machine: without a feed
# address it connects nowhere; with one, Check for Updates... in the
# application menu reads the signed manifest, the title row shows the UPDATE
# chip and the update window names the version. A manifest changed after
# signing announces nothing.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1
names=$2
feed_source=$3
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$TARNWICK_HOME/config" "$work/feed"
cp "$feed_source/feed.json" "$feed_source/feed.json.sig" "$work/feed/"
failure_details() { cat "$work/http.log" 2>/dev/null || true; }

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/feed" >"$work/http.log" 2>&1 &
owned $!
port_of_server() { sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/http.log" | head -n 1; }
wait_for 5 prints_something port_of_server || fail "the feed server did not start"
port=$(port_of_server)

has_text() { contains "$(tree)" -- "$1"; }
# Opens the application menu from the keyboard and runs its second command,
# Check for Updates... (enabled while a feed is set), until `pattern` shows.
# On a loaded machine alt+t can come before the menu bar is ready, so the
# menu is opened again until its commands are on screen; only then do Down
# and Return choose the command. It ran once the feed server sees the
# manifest request, and is never pressed again while the check runs: Down
# would skip the disabled command and land on Quit.
requests() { local n; n=$(grep -c '"GET /feed.json HTTP' "$work/http.log") || true; echo "${n:-0}"; }
more_requests() { [ "$(requests)" -gt "$1" ]; }
menu_is_open() { shows $'menu item\tCheck for Updates...'; }
check_for_updates_until() {  # window, pattern
    local before
    for _ in $(seq 1 8); do
        program_running || fail "the program quit"
        before=$(requests)
        activate "$1"
        xdotool key --clearmodifiers Escape
        sleep 0.3
        xdotool key --clearmodifiers alt+t
        wait_for 5 menu_is_open || continue
        xdotool key Down Return
        if wait_for 10 more_requests "$before"; then
            wait_for 60 has_text "$2"
            return
        fi
    done
    return 1
}
stop_app() {
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" || true
}

# 1. No feed address (the default): nothing connects.
preferences
start_program
await_window
sleep 2  # a check at start would have asked by now
grep -q "GET /" "$work/http.log" && fail "a request without a feed address"
echo "no feed address: no request"
stop_app

# 2. A feed address: the signed, newer manifest is announced.
preferences "{\"hasCompletedOnboarding\": true, \"updateFeedURL\": \"http://127.0.0.1:$port/feed.json\"}"
start_program
await_window
check_for_updates_until "$wid" $'\tUPDATE$' || fail "no UPDATE chip; names seen: $(tree | head -n 40)"
wait_for 30 has_text 'Tarnwick 99.0 is available' || fail "the update window does not name the version"
grep -q '"GET /feed.json HTTP' "$work/http.log" && grep -q '"GET /feed.json.sig HTTP' "$work/http.log" \
    || fail "manifest and signature were not both read"
kept=$TARNWICK_HOME/cache/tarnwick/tarnwick-updater/PersistentDownloads/manifest.json
cmp -s "$kept" "$work/feed/feed.json" || fail "the verified manifest was not kept"
[ "$(stat -c %a "$TARNWICK_HOME/cache/tarnwick/tarnwick-updater")" = 700 ] || fail "the cache folder is not 0700"
echo "signed manifest: UPDATE chip and the window with 99.0, kept in the cache"
stop_app

# 3. The same manifest changed after signing: refused.
sed -i 's/99.0.0/99.0.1/' "$work/feed/feed.json"
rm -rf "$TARNWICK_HOME/cache"
start_program
await_window
check_for_updates_until "$wid" 'Could not check for updates' || fail "the failed check was not reported: $(tree | head -n 40)"
has_name 'UPDATE' && fail "a tampered manifest was announced"
echo "tampered manifest: refused, nothing announced"
stop_app
