#!/usr/bin/env bash
# The real program against an update feed on this machine: without a feed
# address it connects nowhere; with one, Check for Updates... in the
# application menu reads the signed manifest, the title row shows the UPDATE
# chip and the update window names the version. A manifest changed after
# signing announces nothing.
set -euo pipefail
app=$1
names=$2
feed_source=$3
home=$(mktemp -d)
pid=
server=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
    if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT
export TARNWICK_HOME=$home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$home/config" "$home/feed"
cp "$feed_source/feed.json" "$feed_source/feed.json.sig" "$home/feed/"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$home/feed" > "$home/http.log" 2>&1 & server=$!
port=
for _ in $(seq 1 50); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$home/http.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the feed server did not start"; cat "$home/http.log"; exit 1; }

wait_for_window() {  # up to 30 s on a loaded machine
    for _ in $(seq 1 300); do
        wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}
wait_for_name() {  # pattern [tries] -> 0 when an accessible name matches within tries * 0.2 s
    for _ in $(seq 1 "${2:-75}"); do
        "$names" 2>/dev/null | grep -q "$1" && return 0
        sleep 0.2
    done
    return 1
}
# Opens the application menu from the keyboard and runs its second command,
# Check for Updates... (enabled while a feed is set), until `pattern` shows.
# On a loaded machine alt+t can come before the menu bar is ready, so the
# menu is opened again until its commands are on screen; only then do Down
# and Return choose the command. It ran once the feed server sees the
# manifest request, and is never pressed again while the check runs: Down
# would skip the disabled command and land on Quit.
requests() { grep -c '"GET /feed.json HTTP' "$home/http.log" || true; }
menu_is_open() {
    for _ in $(seq 1 25); do
        "$names" --showing 2>/dev/null | grep -q $'\tmenu item\tCheck for Updates...$' && return 0
        sleep 0.2
    done
    return 1
}
check_for_updates_until() {  # window pattern
    local before
    for _ in $(seq 1 8); do
        kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program quit"; return 1; }
        before=$(requests)
        xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
        xdotool key --clearmodifiers Escape
        sleep 0.3
        xdotool key --clearmodifiers alt+t
        menu_is_open || continue
        xdotool key Down Return
        for _ in $(seq 1 50); do
            [ "$(requests)" -gt "$before" ] && { wait_for_name "$2" 300; return; }
            sleep 0.2
        done
    done
    return 1
}
stop_app() {
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
}

# 1. No feed address (the default): nothing connects.
echo '{"hasCompletedOnboarding": true}' > "$home/config/preferences.json"
"$app" & pid=$!
wait_for_window >/dev/null || { echo "FAIL: no main window"; exit 1; }
sleep 2
if grep -q "GET /" "$home/http.log"; then echo "FAIL: a request without a feed address"; exit 1; fi
echo "no feed address: no request"
stop_app

# 2. A feed address: the signed, newer manifest is announced.
cat > "$home/config/preferences.json" <<JSON
{"hasCompletedOnboarding": true, "updateFeedURL": "http://127.0.0.1:$port/feed.json"}
JSON
"$app" & pid=$!
wid=$(wait_for_window) || { echo "FAIL: no main window"; exit 1; }
check_for_updates_until "$wid" $'\tUPDATE$' \
    || { echo "FAIL: no UPDATE chip; names seen:"; "$names" | head -n 40; cat "$home/http.log"; exit 1; }
wait_for_name 'Tarnwick 99.0 is available' 150 || { echo "FAIL: the update window does not name the version"; exit 1; }
grep -q '"GET /feed.json HTTP' "$home/http.log" && grep -q '"GET /feed.json.sig HTTP' "$home/http.log" \
    || { echo "FAIL: manifest and signature were not both read"; cat "$home/http.log"; exit 1; }
kept=$home/cache/tarnwick/tarnwick-updater/PersistentDownloads/manifest.json
cmp -s "$kept" "$home/feed/feed.json" || { echo "FAIL: the verified manifest was not kept"; exit 1; }
[ "$(stat -c %a "$home/cache/tarnwick/tarnwick-updater")" = 700 ] || { echo "FAIL: the cache folder is not 0700"; exit 1; }
echo "signed manifest: UPDATE chip and the window with 99.0, kept in the cache"
stop_app

# 3. The same manifest changed after signing: refused.
sed -i 's/99.0.0/99.0.1/' "$home/feed/feed.json"
rm -rf "$home/cache"
"$app" & pid=$!
wid=$(wait_for_window) || { echo "FAIL: no main window"; exit 1; }
check_for_updates_until "$wid" 'Could not check for updates' \
    || { echo "FAIL: the failed check was not reported"; "$names" | head -n 40; exit 1; }
if "$names" | grep -q $'\tUPDATE$'; then echo "FAIL: a tampered manifest was announced"; exit 1; fi
echo "tampered manifest: refused, nothing announced"
stop_app
