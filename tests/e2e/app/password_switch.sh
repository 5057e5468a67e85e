#!/usr/bin/env bash
# The real application (onboarding done) and fields that change where the user
# types, without a focus move:
#   - a Qt field and a GTK 3 field that turn into password fields once they
#     hold eleven characters, as a login box does after the user name: a word,
#     the name, then the password and a word after it typed at once, twenty
#     times each, then Return (which empties the field and turns it back) and
#     Tab away and Shift+Tab back at once before the next round: nothing typed
#     after the change is stored, the first word of every round is, whole;
#     the same with a Qt program that is busy for a second right after its
#     field changed, eight times;
#   - a window of a Chromium-class browser whose accessible name takes on the
#     incognito marker (Chromium marks such a window nowhere else): the secret
#     word and the three after it, typed at once, are not stored, six times;
#     the words typed once the marker is gone again are.
#   password_switch.sh <tarnwick> <capture_road> <privacy_window> <accessible_names> <toolkit_window.py>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 names=$4 gtk=$5
at_exit 'exec 6>&-'
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

preferences


editor=$(open_window 'Tarnwick editor')
qt=$(open_window 'Tarnwick login' --secret-after 11)
slow=$(open_window 'Tarnwick slow login' --secret-after 11 --busy-after-secret 1000)
/usr/bin/python3 "$gtk" 3 'Tarnwick GTK login' tarnwick-gtk-login --secret-after 11 >"$work/gtk.log" 2>&1 &
owned $!
wait_for 10 has_window 'Tarnwick GTK login' || { cat "$work/gtk.log"; fail "the GTK window did not appear"; }
gtk3=$(window_titled 'Tarnwick GTK login')
# The browser window takes its accessible names on standard input.
mkfifo "$work/browser.in"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" --title 'Inbox - Chromium' --class chromium \
    <"$work/browser.in" >/dev/null 2>&1 &
owned $!
exec 6>"$work/browser.in"
wait_for 10 has_window 'Inbox - Chromium' || fail "the browser window did not appear"
browser=$(window_titled 'Inbox - Chromium')

start_program
await_capture_and_window
# The rounds start once the launch's own jobs are over.
wait_for 30 startup_settled || true

# login_rounds <window id> <first word> <rounds> <pause>: the first word and
# the user name make eleven characters; the field is a password field from
# then on, and Return empties it and turns it back. It stays secret while it
# keeps the focus: the next round starts after the focus left it and came back.
login_rounds() {
    local round
    bring "$1"
    for round in $(seq -w 1 "$3"); do
        xdotool type --delay 40 "$2 alice zqxpass$round zqxafter$round "
        xdotool key Return Tab shift+Tab
        sleep "$4"  # a person's pause before the next login
    done
}
login_rounds "$qt" maple 20 0.8
login_rounds "$gtk3" cedar 20 0.8
login_rounds "$slow" pine 8 1.5

# name_is <name>: the browser window's accessible name on the bus.
name_is() { has_name "$(sed 's/[()]/\\&/g' <<<"$1")"; }
bring "$browser"
for round in $(seq 1 6); do
    echo 'name Inbox - Chromium (Incognito)' >&6
    wait_for 10 name_is 'Inbox - Chromium (Incognito)' || fail "the browser window was not renamed"
    xdotool type --delay 60 "zqxsecret$round zqxone$round zqxtwo$round zqxthree$round "
    echo 'name Inbox - Chromium' >&6
    wait_for 10 name_is 'Inbox - Chromium' || fail "the browser window's marker stayed"
    xdotool type --delay 60 'birch '
done

bring "$editor"
writes_from_here
xdotool type --delay 60 'closing line here '
wait_for 10 written || true

stop_program "the program's SIGTERM"
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
grep '^word ' "$work/dump.txt" >"$work/words.txt" || true
if grep -qi 'zqx' "$work/words.txt"; then
    grep -i 'zqx' "$work/words.txt"
    fail "a word typed after the field or window changed was stored"
fi
for expected in maple:20 cedar:20 pine:8; do
    word=${expected%:*}
    count=$(grep -c "^word final=$word " "$work/words.txt" || true)
    [ "$count" -eq "${expected#*:}" ] || fail "$count of ${expected#*:} words '$word' typed before the field changed were stored"
done
count=$(grep -c '^word final=birch ' "$work/words.txt" || true)
[ "$count" -eq 6 ] || fail "$count of 6 words typed once the incognito marker was gone were stored"
for word in closing line here; do
    grep -qE "^word final=$word " "$work/words.txt" || fail "word '$word' not stored"
done
echo "nothing typed after a Qt or GTK 3 field turned into a password field (20 rounds each, 8 more with the Qt program busy) or after a browser window's name took on the incognito marker (6 rounds) was stored; the words before and after were"
