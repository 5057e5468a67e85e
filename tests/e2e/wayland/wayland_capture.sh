#!/usr/bin/env bash
# The real application in a Wayland session: a headless sway desktop with the
# accessibility bus on and a login manager of the test's own. wtype types into
# the focused Wayland program. Checks:
#   - words typed into a GTK 3 field and a Qt field are stored exactly, with
#     their application;
#   - a GTK 3 and a Qt password field store nothing: 20 rounds each of a word
#     in the text field, Tab into the password field and typing at once;
#   - a GTK 4 field, whose keys never reach the bus, stores nothing and the
#     title bar's chip says "Paused: not visible in this program";
#   - while logind's LockedHint is set nothing is stored, and after it is
#     cleared typing is recorded again.
# sway refuses to run as root: started as root, the whole desktop runs as the
# unprivileged user nobody.
#   wayland_capture.sh <test-desktop> <tarnwick> <capture_road> <qt_test_window> <accessible_names>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --inside ]; then
    desktop=$1
    shift
    for tool in sway swaymsg wtype python3 setpriv dbus-daemon; do
        command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed (scripts/bootstrap installs it)"; exit 1; }
    done
    if [ "$(id -u)" -ne 0 ]; then
        exec "$desktop" --no-display -- "$0" --inside "$@"
    fi
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    chown 65534:65534 "$home"
    status=0
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 TMPDIR="$home" \
        "$desktop" --no-display -- "$0" --inside "$@" || status=$?
    exit $status
fi
shift
. "$here/../lib/e2e.sh"
app=$1 road=$2 qtwindow=$3 names=$4

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
mkdir -p "$TARNWICK_HOME/config" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

# The accessibility bus, switched on, with its registry up.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
owned $!
enable_bus() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1
}
wait_for 5 enable_bus || fail "the accessibility bus did not start"
a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
timeout 20 dbus-send --bus="$a11y" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \
    org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || fail "the accessibility registry did not start"

# The login manager, on a bus of its own that stands for the system bus.
mkfifo "$work/system-bus"
dbus-daemon --session --nofork --print-address=3 --address="unix:path=$XDG_RUNTIME_DIR/system-bus" \
    3>"$work/system-bus" >/dev/null 2>&1 &
owned $!
read -r -t 15 system_bus <"$work/system-bus" || fail "the system bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS=$system_bus XDG_SESSION_ID=e2e
python3 "$here/fake_logind.py" "$system_bus" >"$work/logind.out" 2>&1 &
owned $!
wait_for 10 grep -q ready "$work/logind.out" || fail "the login manager did not start"
set_locked() {
    gdbus call --address "$system_bus" --dest org.freedesktop.login1 --object-path /org/freedesktop/login1/session/e2e \
        --method org.freedesktop.login1.Session.SetLockedHint "$1" >/dev/null
}

# The compositor, headless, without X.
printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$work/sway.conf"
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
owned $!
socket_up() { ls "$XDG_RUNTIME_DIR"/wayland-[0-9] >/dev/null 2>&1 && ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock >/dev/null 2>&1; }
wait_for 10 socket_up || { cat "$work/sway.log"; fail "sway did not start"; }
export WAYLAND_DISPLAY
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-[0-9] | head -n 1)")
export SWAYSOCK
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n 1)
unset DISPLAY
export XDG_SESSION_TYPE=wayland GDK_BACKEND=wayland QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

window_up() { contains "$(swaymsg -t get_tree 2>/dev/null)" -F "\"name\": \"$1\""; }
# The window sway has focused.
focused_title() {
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("name") or "")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
focused_is() { [ "$(focused_title)" = "$1" ]; }
# focus <title>: sway focuses the window; capture hears of it over the
# accessibility bus, which shows nothing on screen for a plain field: the
# time that takes.
focus() {
    swaymsg "[title=\"^$1\$\"] focus" >/dev/null || fail "cannot focus '$1'"
    wait_for 5 focused_is "$1" || fail "sway did not focus '$1'"
    sleep 1
}
# One wtype per call: its first key may be lost while its keyboard's keymap
# arrives, so every call starts with a space. type_now waits until the
# program has written what it typed; type_unkept gives words that must not
# be kept the time a write would take.
type_now() {
    writes_from_here
    wtype -d 60 " " "$@"
    wait_for 10 written || true
}
type_unkept() {
    wtype -d 60 " " "$@"
    sleep 1.5
}

echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
start_program
await_capture
wait_for 30 window_up Tarnwick || fail "the program's window did not appear"

python3 "$here/toolkit_window.py" 3 "Wayland GTK3" tarnwick-gtk3-field >"$work/gtk3.log" 2>&1 &
owned $!
"$qtwindow" >"$work/qt.log" 2>&1 &
owned $!
python3 "$here/toolkit_window.py" 4 "Wayland GTK4" tarnwick-gtk4-field >"$work/gtk4.log" 2>&1 &
owned $!
for title in "Wayland GTK3" "Tarnwick capture test" "Wayland GTK4"; do
    wait_for 30 window_up "$title" || fail "the window '$title' did not appear"
done
# The GTK 3 and Qt windows on the accessibility bus, where capture finds their fields.
on_bus() { contains "$(tree)" -F "$1"; }
for title in "Wayland GTK3" "Tarnwick capture test"; do
    wait_for 30 on_bus "$title" || fail "the window '$title' is not on the accessibility bus"
done

# Words in a GTK 3 field and a Qt field; the privacy check settles in each
# first (a warm-up line may land before it does).
focus "Wayland GTK3"
type_now "warm up first "
type_now "pack my box with five dozen liquor jugs "
focus "Tarnwick capture test"
type_now "warm up first "
type_now "sphinx of black quartz judge my vow "

# Tab into the password field and type at once; Tab again goes round to the
# text field.
letters=(a b c d e f g h i j k l m n o p q r s t)
rounds() {  # window title, word stem
    focus "$1"
    writes_from_here
    for letter in "${letters[@]}"; do
        wtype -d 40 " " "$2$letter " -k Tab "zqx${letter}${letter}secret" -k Tab
        sleep 0.3
    done
    wait_for 10 written || true
}
rounds "Wayland GTK3" gtkround
rounds "Tarnwick capture test" qtround

# A GTK 4 field: its keys never reach the bus, and the chip says so.
focus "Wayland GTK4"
chip() { has_name 'Paused: not visible in this program'; }
wait_for 10 chip || { tree | grep -i paused || true; fail "no chip names the program whose keys are not visible"; }
echo "a GTK 4 program in front: the chip reads \"Paused: not visible in this program\""
type_unkept "gtkfour words never stored "

# A locked session records nothing; unlocked, typing is recorded again.
focus "Wayland GTK3"
# The login manager announces the hint; capture takes it in, which shows no
# chip: the time that takes, before and after.
set_locked true
sleep 1
type_unkept "lockedword typed while locked "
set_locked false
sleep 1
type_now "afterlock unlocked again "

stop_program "the program's SIGTERM"
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
words() { sed -n 's/^word final=\([^ ]*\) .* app=\([^ ]*\).*$/\1 \2/p' "$work/dump.txt"; }
words >"$work/words.txt"

stored() { grep -qx "$1 $2" "$work/words.txt" || { cat "$work/words.txt"; fail "'$1' not stored for $2"; }; }
for word in pack my box with five dozen liquor jugs; do stored "$word" tarnwick-gtk3-field; done
for word in sphinx of black quartz judge my vow; do stored "$word" tarnwick_capture_test_window; done
echo "words typed into a GTK 3 field and a Qt field are stored exactly, with their application"

for letter in "${letters[@]}"; do
    stored "gtkround$letter" tarnwick-gtk3-field
    stored "qtround$letter" tarnwick_capture_test_window
done
if grep -qE 'zqx|secret' "$work/words.txt" || grep -qiE 'zqx|secret' "$work/dump.txt"; then
    grep -iE 'zqx|secret' "$work/dump.txt"
    fail "a password typed into a password field was stored"
fi
echo "20 rounds each of Tab into a GTK 3 and a Qt password field: the words around them stored, the passwords not"

for word in gtkfour never stored lockedword typed while locked; do
    grep -q "^$word " "$work/words.txt" && { cat "$work/words.txt"; fail "'$word' was stored"; }
done
stored afterlock tarnwick-gtk3-field
stored unlocked tarnwick-gtk3-field
echo "nothing stored from the GTK 4 field nor while the session was locked; recorded again once unlocked"
