#!/usr/bin/env bash
# The Keyboard tab of the real program draws the keys a PC keyboard has, named
# as the layout in use names them: under `setxkbmap us`, `de` and `ru` its
# bottom row reads Ctrl, Super, Alt, Space, then Alt (us, ru) or AltGr (de),
# Menu and Ctrl (read from the heat map's accessible description), each
# layout's picture kept as e2e-keyboard-<layout>.png; no screen of the
# program (every tab) names a key ⌘, ⌥ or fn; SIGTERM exits 0.
#   keyboard_layouts.sh <tarnwick> <keyboard_probe> <accessible_names> <screenshot folder>
set -euo pipefail
app=$1 probe=$2 names=$3 shots=$4
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    setxkbmap us 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -30 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
bottom_row() { "$names" --descriptions 2>/dev/null | awk -F'\t' '$3 ~ /^Keyboard heat map/ { print $4 }' | head -n 1; }

setxkbmap us
mkdir -p "$TARNWICK_HOME/config" "$shots"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
"$probe" seed >/dev/null || fail "the key statistics could not be stored"

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+3

for case in "us:Alt" "de:AltGr" "ru:Alt"; do
    layout=${case%%:*} right=${case#*:}
    setxkbmap "$layout" || fail "setxkbmap $layout failed"
    want="Bottom row: Ctrl, Super, Alt, Space, $right, Menu, Ctrl"
    row=
    for _ in $(seq 1 100); do
        row=$(bottom_row)
        [ "$row" = "$want" ] && break
        sleep 0.2
    done
    [ "$row" = "$want" ] || fail "under $layout the bottom row reads \"$row\", not \"$want\""
    sleep 0.5  # the ripple
    "$probe" grab "$shots/e2e-keyboard-$layout.png" >/dev/null || fail "no picture of the $layout keyboard"
done
setxkbmap us

# No screen names a key the other platform's way.
for tab in 1 2 3 4 5 6 7; do
    xdotool key --clearmodifiers "ctrl+$tab"
    sleep 0.7
    if "$names" --descriptions 2>/dev/null | grep -E $'\t[^\t]*(⌘|⌥|(^|[^[:alpha:]])fn([^[:alpha:]]|$))' | grep -q .; then
        "$names" --descriptions | grep -E '⌘|⌥|fn' | head -n 5
        fail "tab $tab names a key ⌘, ⌥ or fn"
    fi
    if "$names" 2>/dev/null | awk -F'\t' '{ print $3 }' | grep -Eq '⌘|⌥|(^|[^[:alpha:]])fn([^[:alpha:]]|$)'; then
        "$names" | grep -E '⌘|⌥|fn' | head -n 5
        fail "tab $tab names a key ⌘, ⌥ or fn"
    fi
done

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "the Keyboard tab's bottom row follows us, de and ru (Ctrl, Super, Alt, AltGr on de, Menu); no ⌘, ⌥ or fn; SIGTERM exits 0"
