#!/usr/bin/env bash
# The Keyboard tab's diagnosis panel on a desktop whose compositor draws
# shadows (xcompmgr -c), on the real program: select E, rest the pointer on its
# accuracy figure until the diagnosis shows, then let it close as a user does,
# the pointer leaving and another program's window becoming active, in both
# orders, each on a fresh start (the first panel of a run is the one a
# compositor may leave a shadow of). The screen around the accuracy card and
# where the panel stood then matches its picture from before the hover: the
# panel left nothing behind (the pictures kept as
# e2e-keyboard-panel-shadow-<order>-{before,panel,after}.png); SIGTERM exits 0.
#   keyboard_panel_shadow.sh <tarnwick> <keyboard_probe> <accessible_names> <floating_window>
#                            <window_shot> <picture_diff> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 other=$4 shot=$5 diff=$6 shots=$7
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
panel_window() { xdotool search --onlyvisible --name '^Tarnwick panel$' 2>/dev/null | head -n 1; }
panel_shown() { [ -n "$(panel_window)" ]; }
no_panel() { [ -z "$(panel_window)" ]; }
away() { xdotool mousemove 1270 790; }
# The window's rectangle on the screen: "x y w h".
window_place() { xdotool getwindowgeometry --shell "$1" | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'; }
# window_picture <file>: the program's window as the screen shows it, compositor included.
window_picture() { "$shot" 0 "$1" "$wx" "$wy" "$ww" "$wh" >/dev/null || fail "no picture of the window ($1)"; }

mkdir -p "$shots"
setxkbmap us 2>/dev/null || true
start_compositor -c
"$other" --other-window >/dev/null 2>&1 &
owned $!
wait_for 30 has_window 'Tarnwick other program' || fail "the other program's window did not appear"
owid=$(window_titled 'Tarnwick other program')
# Away from the program's window, its shadow too.
xdotool windowmove "$owid" 1000 650 2>/dev/null || true

for order in leave-then-other other-then-leave; do
    use_home "$work/$order"
    preferences
    "$probe" seed >/dev/null || fail "the key statistics could not be stored"
    launch
    # The launch's mastery run redraws the keys' figures: the pictures come after it.
    wait_for 30 startup_settled || echo "$order: note: the launch's history jobs had not ended"
    read -r wx wy ww wh <<<"$(window_place "$wid")"
    figure=$(seeded_e_accuracy "$order")
    read -r ax ay aw ah <<<"$figure"
    away
    # The tab's last frame, whatever the pointer lit on its way out.
    before=$shots/e2e-keyboard-panel-shadow-$order-before.png
    wait_for 10 still_picture "$before" window_picture || echo "$order: note: the tab was still moving in its picture"

    xdotool mousemove $((ax + aw / 2 - 4)) $((ay + ah / 2 - 2))
    sleep 0.05
    xdotool mousemove $((ax + aw / 2)) $((ay + ah / 2))
    wait_for 5 panel_shown || fail "$order: resting on the accuracy figure shows no diagnosis"
    sleep 0.3  # the panel's first frame
    window_picture "$shots/e2e-keyboard-panel-shadow-$order-panel.png"
    eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
    # Where the panel stood with the reach of a shadow, and the accuracy
    # figure's card, in the window's picture.
    read -r rx ry rw rh <<<"$(awk -v px=$((X - wx)) -v py=$((Y - wy)) -v pw="$WIDTH" -v ph="$HEIGHT" \
        -v ax=$((ax - wx)) -v ay=$((ay - wy)) -v aw="$aw" -v ah="$ah" 'BEGIN {
            l = px - 40; t = py - 40; r = px + pw + 40; b = py + ph + 40
            if (ax < l) l = ax; if (ay < t) t = ay; if (ax + aw > r) r = ax + aw; if (ay + ah > b) b = ay + ah
            print l, t, r - l, b - t }')"

    if [ "$order" = leave-then-other ]; then
        away
        wait_for 3 no_panel || fail "$order: the diagnosis stays after the pointer left"
        activate "$owid"
    else
        activate "$owid"
        wait_for 3 no_panel || fail "$order: the diagnosis stays after another window became active"
        away
    fi
    # The compositor's last frame.
    after=$shots/e2e-keyboard-panel-shadow-$order-after.png
    wait_for 10 still_picture "$after" window_picture || echo "$order: note: the screen was still moving in its picture"
    left=$("$diff" "$before" "$after" "$rx" "$ry" "$rw" "$rh") || fail "$order: the pictures cannot be compared"
    echo "$order: $left in $rx,$ry ${rw}x$rh"
    # A few pixels of anti-aliasing at most.
    [ "$(awk '{ print $2 }' <<<"$left")" -le 20 ] ||
        fail "$order: the panel left a mark where it stood ($left), see $after"
    stop_program
done
echo "the diagnosis panel left nothing on the screen, the pointer leaving first and another window becoming active first"
