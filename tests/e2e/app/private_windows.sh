#!/usr/bin/env bash
# The real application (onboarding done, no other setting stored) and the
# private windows of every browser of its browser table, each a window with
# the browser's window class:
#   - titled as the browser titles a private window;
#   - titled as an ordinary window, with the private marker only in its
#     accessible name (as Chromium does);
#   - of a process started with the browser's private-only argument, where it
#     has one (its short option where there is one: `epiphany -i`, `midori -p`);
#   - any window at all of a browser whose windows are all private;
# and private windows in some of the languages of Firefox's and Chromium's
# translations. Nothing typed into any of them is stored. Words typed into an
# ordinary window of some of the same browsers (one showing a page titled as
# a private window), and into a window of no browser, are.
#   private_windows.sh <tarnwick> <capture_road> <privacy_window> <browser_rows>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 rows=$4
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

preferences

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
    owned "$window_pid"
    wait_for 10 window_of_process || fail "window '$title' did not appear"
    [ "$class" = - ] || contains "$(xprop -id "$wid" WM_CLASS)" -F "\"$class\", \"$class\"" \
        || fail "window '$title' is not of class $class: $(xprop -id "$wid" WM_CLASS)"
}
# window_of_process: the window of $window_pid is on screen; its id in wid.
window_of_process() {
    wid=$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ]
}
window_gone() { ! xdotool getwindowname "$wid" >/dev/null 2>&1; }
# type_into <words>: into the window just opened, in front with its text
# field focused; the window closes afterwards (one at a time on screen)
type_into() {
    activate_window "$wid" || fail "window $wid did not become the active window"
    # Capture hears of the window from the window manager and confirms its
    # focus, which nothing on screen shows for a window without a chip: the
    # time that takes on a busy desktop.
    sleep 1.5
    xdotool type --delay 60 "$1"
    sleep 0.7
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
    wait_for 5 window_gone || true
}

open_window - 'Tarnwick plain editor'
activate_window "$wid" || fail "the plain window did not become active"
start_program
await_capture_and_window
# The windows come once the launch's own jobs are over.
wait_for 30 startup_settled || true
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
[ "$browsers" -ge 25 ] || fail "only $browsers browsers in the table"
# Other languages: Firefox's title, Chromium's accessible name.
open_window firefox 'Главная — Приватный просмотр Mozilla Firefox'
type_into 'zqxrussian words typed here '
open_window firefox 'Start — Mozilla Firefox — tryb prywatny'
type_into 'zqxpolish words typed here '
open_window google-chrome 'Nova guia - Google Chrome' --accessible-name 'Nova guia - Google Chrome (Modo anônimo)'
type_into 'zqxportuguese words typed here '
# A page whose title is a private window's marker, in an ordinary window.
open_window firefox 'Приватный просмотр — Mozilla Firefox'
type_into 'ordinary pagetitlewords kept here '
controls+=(pagetitlewords)
open_window - 'Tarnwick plain editor'
writes_from_here
type_into 'closing line here '
wait_for 10 written || true

kill -TERM "$app_pid"
wait_for_exit "$app_pid" || true
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
if grep -qi 'zqx' "$work/dump.txt"; then
    grep -i 'zqx' "$work/dump.txt"
    fail "a word typed into a private window was stored"
fi
for word in "${controls[@]}" line; do
    grep -qE "^word final=$word " "$work/dump.txt" || { grep '^word ' "$work/dump.txt" || true; fail "word '$word' not stored"; }
done
echo "nothing typed into the private windows of $browsers browsers ($cases window classes) was stored; ordinary windows' words were"
