#!/usr/bin/env bash
# The Keyboard tab of the real program draws the keys a PC keyboard has, named
# as the layout in use names them: under `setxkbmap us`, `de` and `ru` its
# bottom row reads Ctrl, Super, Alt, Space, then Alt (us, ru) or AltGr (de),
# Menu and Ctrl (read from the heat map's accessible description), each
# layout's picture kept as e2e-keyboard-<layout>.png; no screen of the
# program (every tab) names a key ⌘, ⌥ or fn; SIGTERM exits 0.
#   keyboard_layouts.sh <tarnwick> <keyboard_probe> <accessible_names> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 shots=$4
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
at_exit 'setxkbmap us'
bottom_row() { tree --descriptions | awk -F'\t' '$3 ~ /^Keyboard heat map/ { print $4; exit }'; }
row_reads() { row=$(bottom_row); [ "$row" = "$want" ]; }
# A key named the other platform's way: ⌘, ⌥ or a word "fn".
other_platform='⌘|⌥|(^|[^[:alpha:]])fn([^[:alpha:]]|$)'

setxkbmap us
mkdir -p "$shots"
preferences
"$probe" seed >/dev/null || fail "the key statistics could not be stored"

launch
xdotool key --clearmodifiers ctrl+3

for case in "us:Alt" "de:AltGr" "ru:Alt"; do
    layout=${case%%:*} right=${case#*:}
    setxkbmap "$layout" || fail "setxkbmap $layout failed"
    want="Bottom row: Ctrl, Super, Alt, Space, $right, Menu, Ctrl"
    row=
    wait_for 30 row_reads || fail "under $layout the bottom row reads \"$row\", not \"$want\""
    sleep 0.5  # the ripple
    "$probe" grab "$shots/e2e-keyboard-$layout.png" >/dev/null || fail "no picture of the $layout keyboard"
done
setxkbmap us

# No screen names a key the other platform's way.
for tab in 1 2 3 4 5 6 7; do
    xdotool key --clearmodifiers "ctrl+$tab"
    sleep 0.7
    described=$(tree --descriptions)
    if contains "$described" -E $'\t[^\t]*('"$other_platform"')'; then
        grep -E '⌘|⌥|fn' <<<"$described" | head -n 5
        fail "tab $tab names a key ⌘, ⌥ or fn"
    fi
    named=$(tree)
    if contains "$(cut -f3 <<<"$named")" -E "$other_platform"; then
        grep -E '⌘|⌥|fn' <<<"$named" | head -n 5
        fail "tab $tab names a key ⌘, ⌥ or fn"
    fi
done

stop_program
echo "the Keyboard tab's bottom row follows us, de and ru (Ctrl, Super, Alt, AltGr on de, Menu); no ⌘, ⌥ or fn; SIGTERM exits 0"
