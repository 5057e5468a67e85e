#!/usr/bin/env bash
# The floating tooltips and hover panels on a real X server, driven with
# xdotool: the tooltip shows while the text field keeps the keyboard, the
# pointer can reach "Copy Path" on it, leaving it hides it 0.05 s later; an
# anchored panel closes on an outside click that still reaches its target; a
# chart tooltip moves within one index and is rebuilt on the next; a late hide
# from an earlier owner leaves the new panel open; both hide when another
# program becomes active.
#   floating_panels.sh <floating_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
window=$1
out=$work/out.txt
at_exit 'exec 3>&-'
failure_details() { echo "--- window output ---"; cat "$out"; }

# await <extended regex> [seconds]: until an output line matches
await() {
    wait_for "${2:-10}" grep -qE -- "$1" "$out" || fail "no line matching: $1"
}
# last <extended regex>: the last output line that matches
last() { grep -E -- "$1" "$out" | tail -n 1; }
count() { grep -cE -- "$1" "$out" || true; }
# field <n> of the last line matching <regex>
field() { last "$1" | awk -v n="$2" '{print $n}'; }
mark() { wc -l <"$out"; }
# since <line count> <regex>: a line after the mark matches
since() { contains "$(tail -n +$(($1 + 1)) "$out")" -E -- "$2"; }
await_since() {
    wait_for 10 since "$1" "$2" || fail "no line after $1 matching: $2"
}

mkfifo "$work/in"
"$window" <"$work/in" >"$out" 2>"$work/err" &
owned $!
exec 3>"$work/in"
await '^ready$'
wait_for 10 has_window 'Tarnwick floating test' || fail "the window did not appear"
wid=$(window_titled 'Tarnwick floating test')
activate_window "$wid" || true
sleep 0.5
echo where >&3
await '^where active 1$'
read -r _ _ ix iy iw ih <<<"$(last '^where info ')"
read -r _ _ dx dy dw dh <<<"$(last '^where details ')"
read -r _ _ tx ty tw th <<<"$(last '^where target ')"
read -r _ _ cx cy cw ch <<<"$(last '^where chart ')"
read -r _ _ bx by _ _ <<<"$(last '^where blank ')"
[ "$(field '^where focus ' 3)" = field ] || fail "the field does not have the focus at the start"

# 1. Hovering the info icon shows the tooltip above it; the field keeps the
# keyboard and still receives typed text.
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
await '^tooltip shown '
read -r _ _ px py pw ph <<<"$(last '^tooltip shown ')"
[ "$pw" -eq 284 ] || fail "the tooltip is $pw wide, not 284"
[ $((py + ph)) -eq $((iy - 6)) ] || fail "the tooltip's bottom edge is not 6 above the icon"
[ "$(xdotool getwindowfocus)" = "$wid" ] || fail "the X focus left the window for the tooltip"
xdotool type --delay 40 hello
await '^field hello$'
m=$(mark)
echo where >&3
await_since "$m" '^where active'
[ "$(field '^where focus ' 3)" = field ] || fail "the field lost the focus"
[ "$(field '^where active ' 3)" = 1 ] || fail "the window was deactivated"

# 2. The pointer reaches the tooltip within 0.22 s and it stays; "Copy Path"
# leaves exactly the copyable text on the clipboard.
xdotool mousemove $((px + pw - 30)) $((py + ph - 16))
await '^tooltip pointer-in$'
sleep 0.5
[ "$(count '^tooltip hidden')" -eq 0 ] || fail "the tooltip hid while the pointer was on it"
xdotool click 1
sleep 0.3
"$window" --read-clipboard >"$work/clip.txt" 2>/dev/null
grep -qx 'text /opt/tarnwick/bin/tarnwick' "$work/clip.txt" || { cat "$work/clip.txt"; fail "the clipboard does not hold the path"; }
grep '^formats ' "$work/clip.txt" | tr ' ,' '\n\n' | tail -n +2 | grep -v '^text/plain' \
    && { cat "$work/clip.txt"; fail "the clipboard holds more than the text"; }
[ "$(xdotool getwindowfocus)" = "$wid" ] || fail "clicking Copy Path took the X focus"

# 3. Leaving the tooltip hides it 0.05 s later.
xdotool mousemove "$bx" "$by"
await '^tooltip hidden '
delay=$(last '^tooltip hidden ' | sed 's/.*ms-after-pointer-out=//')
{ [ "$delay" -ge 45 ] && [ "$delay" -lt 200 ]; } || fail "the tooltip hid $delay ms after the pointer left it"

# 4. An anchored panel hangs below its anchor; a click on it keeps it, a click
# elsewhere closes it and still reaches its target.
xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2)) click 1
await '^panel shown '
read -r _ _ qx qy qw qh <<<"$(last '^panel shown ')"
[ "$qy" -eq $((dy + dh + 6)) ] || fail "the panel does not hang 6 below its anchor"
xdotool mousemove $((qx + 10)) $((qy + 10)) click 1
sleep 0.3
[ "$(count '^panel hidden')" -eq 0 ] || fail "a click on the panel closed it"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
await '^panel hidden '
await '^target clicked 1$'

# 5. A chart tooltip follows the pointer within one index and is rebuilt on the
# next; off the data it hides.
m=$(mark)
xdotool mousemove $((cx + 10)) $((cy + 30))
await_since "$m" '^built 0$'
await_since "$m" '^panel shown '
read -r _ _ _ ry _ rh <<<"$(last '^panel shown ')"
[ $((ry + rh)) -eq $((cy + 30 - 12)) ] || fail "the chart tooltip is not 12 above the pointer"
m=$(mark)
xdotool mousemove $((cx + 30)) $((cy + 30))
# The 120-pixel content with the surface's padding: 144 wide, centred on the pointer.
await_since "$m" "^panel moved $((cx + 30 - 72)) "
xdotool mousemove $((cx + 60)) $((cy + 30))
await_since "$m" '^built 1$'
since "$m" '^built 0$' && fail "moving within one index rebuilt the content"
xdotool mousemove $((cx + cw - 50)) $((cy + 30))
await_since "$m" '^panel hidden '

# 6. A late hide from the chart after the row opened the panel leaves it open.
xdotool mousemove $((cx + 10)) $((cy + 30))
sleep 0.3
m=$(mark)
xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2)) click 1
await_since "$m" '^panel shown '
echo 'late-hide wpm-chart' >&3
await '^late-hide done'
[ "$(last '^late-hide done')" = 'late-hide done visible=1' ] || fail "a late hide from the chart closed the row's panel"
echo 'late-hide app-row' >&3
await '^late-hide done visible=0$'

# 7. The floating windows hide when another program becomes active.
m=$(mark)
xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2)) click 1
await_since "$m" '^panel shown '
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
await_since "$m" '^tooltip shown '
m=$(mark)
"$window" --other-window >/dev/null 2>&1 &
owned $!
wait_for 10 has_window 'Tarnwick other program' || fail "the other program's window did not appear"
other=$(window_titled 'Tarnwick other program')
activate_window "$other" || true
await_since "$m" '^application inactive$'
await_since "$m" '^tooltip hidden '
await_since "$m" '^panel hidden '

echo quit >&3
echo "tooltip keeps the field focused, Copy Path copies only the path, the panels keep to their owners"
