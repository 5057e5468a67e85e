#!/usr/bin/env bash
# The real application (onboarding done, no other setting stored) and the
# private windows of every browser of its browser table, each a window with
# the browser's window class:
#   - titled as the browser titles a private window;
#   - titled as an ordinary window, with the private marker only in its
#     accessible name (as Chromium does);
#   - of a process started with the browser's private-only argument, where it
#     has one;
#   - any window at all of a browser whose windows are all private.
# Nothing typed into any of them is stored. Words typed into an ordinary
# window of some of the same browsers, and into a window of no browser, are.
#   private_windows.sh <tarnwick> <capture_road> <privacy_window> <browser_rows>
set -euo pipefail
. "$(dirname "$0")/app_start.sh"
. "$(dirname "$0")/../lib/activate_window.sh"
app=$1 road=$2 window=$3 rows=$4
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${KEEP:-}" ] && cp -r "$work" /tmp/private_windows_keep
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

mkdir -p "$TARNWICK_HOME/config"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"

# open_window <class> <title> [args...]: starts a window of that class (- for
# its own); its id in $wid, its process in $window_pid
open_window() {
    local class=$1 title=$2
    wid=""
    shift 2
    local own=()
    [ "$class" = - ] || own=(--class "$class")
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" --title "$title" "${own[@]}" "$@" >/dev/null 2>&1 &
    window_pid=$!
    pids+=($window_pid)
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "window '$title' did not appear"
    [ "$class" = - ] || xprop -id "$wid" WM_CLASS | grep -qF "\"$class\", \"$class\"" \
        || fail "window '$title' is not of class $class: $(xprop -id "$wid" WM_CLASS)"
}
# type_into <words>: into the window just opened, in front with its text
# field focused; the window closes afterwards (one at a time on screen)
type_into() {
    activate_window "$wid" || fail "window $wid did not become the active window"
    sleep 1.5
    xdotool type --delay 60 "$1"
    sleep 0.7
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do xdotool getwindowname "$wid" >/dev/null 2>&1 || break; sleep 0.1; done
}

open_window - 'Tarnwick plain editor'
activate_window "$wid" || fail "the plain window did not become active"
"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
pids+=($app_pid)
await_capture_and_window
sleep 2
kill "$window_pid" 2>/dev/null || true

mapfile -t classes < <("$rows")
browsers=0 cases=0 controls=()
for line in "${classes[@]}"; do
    IFS=$'\t' read -r name class marker always argument first <<<"$line"
    n=$cases
    cases=$((cases + 1))
    # Every class: a window of it titled as a private one (any title at all
    # for a browser whose windows are all private).
    if [ "$always" = always ]; then
        open_window "$class" "Inbox - $name"
        type_into "zqx${n}always words typed here "
    else
        open_window "$class" "Inbox - $name $marker"
        type_into "zqx${n}title words typed here "
    fi
    [ "$first" = first ] || continue
    browsers=$((browsers + 1))
    [ "$always" = always ] && continue
    # Each browser: the marker only in the accessible name; its private-only
    # process; for some, an ordinary window whose words are kept.
    open_window "$class" "Drafts - $name" --accessible-name "Drafts - $name $marker"
    type_into "zqx${n}named words typed here "
    if [ "$argument" != - ]; then
        open_window "$class" "Sent - $name" "$argument"
        type_into "zqx${n}process words typed here "
    fi
    case $name in
        Firefox | "Google Chrome" | LibreWolf | "GNOME Web")
            word=$(tr -c 'a-z\n' x <<<"$class" | tr -d '\n')
            open_window "$class" "Notes - $name"
            type_into "ordinary ${word}words kept here "
            controls+=("${word}words")
            ;;
    esac
done
[ "$browsers" -ge 14 ] || fail "only $browsers browsers in the table"
open_window - 'Tarnwick plain editor'
type_into 'closing line here '
sleep 2

kill -TERM "$app_pid"
for _ in $(seq 1 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
if grep -qi 'zqx' "$work/dump.txt"; then
    grep -i 'zqx' "$work/dump.txt"
    fail "a word typed into a private window was stored"
fi
for word in "${controls[@]}" line; do
    grep -qE "^word final=$word " "$work/dump.txt" || { grep '^word ' "$work/dump.txt" || true; fail "word '$word' not stored"; }
done
echo "nothing typed into the private windows of $browsers browsers ($cases window classes) was stored; ordinary windows' words were"
