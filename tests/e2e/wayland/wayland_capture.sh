#!/usr/bin/env bash
# The real application in a Wayland session: a headless sway desktop with the
# accessibility bus on and a login manager of the test's own. wtype types into
# the focused Wayland program. Checks:
#   - onboarding's permission screen says GTK 4 programs are not recorded;
#     its Grant, with the program and a Qt program already running, starts
#     capture, the window repeats the note of the Qt program to restart, and
#     the first test typed through wtype scores 100 %;
#   - the program's own window is known as its own; the Qt program started
#     before the grant is not on the bus and its chip says so, until it is
#     restarted;
#   - words typed into a GTK 3 field and a Qt field are stored exactly, with
#     their application;
#   - a GTK 3 and a Qt password field store nothing: 20 rounds each of a word
#     in the text field, Tab into the password field and typing at once;
#   - a GTK 4 field and a program that names itself Chromium, whose keys
#     never reach the bus, store nothing and the title bar's chip says
#     "Paused: not visible in this program";
#   - while logind's LockedHint is set, and while a screen locker runs,
#     nothing is stored and the chip says "Paused: session locked"; after it,
#     typing is recorded again;
#   - a password field in the shell's own process (GNOME Shell's prompts)
#     stores nothing and the chip says "Paused: secure field";
#   - with Tarnwick stopped, keys typed into a GTK 3 field arrive within 20 %
#     of their time while it runs.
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
    # The user nobody may not enter the folders of the checkout and the build
    # (a clone in a home or a private folder): what it runs and reads is
    # copied into a folder of its own, the scripts with the layout they
    # source each other by.
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -p "$home/run/scripts" "$home/run/tests/e2e" "$home/run/bin"
    cp "$desktop" "$home/run/scripts/"
    cp -r "$here" "$here/../lib" "$home/run/tests/e2e/"
    programs=()
    for program in "$@"; do
        cp "$program" "$home/run/bin/"
        programs+=("$home/run/bin/$(basename "$program")")
    done
    resources=()
    if [ -n "${TARNWICK_RESOURCES:-}" ]; then
        cp -r "$TARNWICK_RESOURCES" "$home/run/resources"
        resources=(TARNWICK_RESOURCES="$home/run/resources")
    fi
    chown -R 65534:65534 "$home"
    status=0
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 TMPDIR="$home" KEEP="${KEEP:-}" "${resources[@]}" \
        "$home/run/scripts/$(basename "$desktop")" --no-display -- \
        "$home/run/tests/e2e/$(basename "$here")/$(basename "$0")" --inside "${programs[@]}" || status=$?
    exit $status
fi
shift
. "$here/../lib/e2e.sh"
app=$1 road=$2 qtwindow=$3 names=$4

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
mkdir -p "$TARNWICK_HOME/config" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

# The accessibility bus, still switched off: onboarding grants access once
# the program and a Qt program run.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
owned $!
bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:IsEnabled >/dev/null 2>&1
}
wait_for 5 bus_up || fail "the accessibility bus did not start"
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
# Nothing forces a program onto the bus: each follows the desktop's switch.
export XDG_SESSION_TYPE=wayland GDK_BACKEND=wayland QT_QPA_PLATFORM=wayland
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON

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
# Every window sway knows, for a failure's report.
windows() {
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("type") in ("con", "floating_con") and node.get("pid"):
        print(node.get("name"), node.get("app_id"), "pid", node.get("pid"),
              "focused" if node.get("focused") else "", "visible" if node.get("visible") else "hidden")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
# focus <title>: sway focuses the window; capture hears of it over the
# accessibility bus, which shows nothing on screen for a plain field: the
# time that takes.
focus() {
    swaymsg "[title=\"^$1\$\"] focus" >/dev/null || fail "cannot focus '$1'"
    wait_for 5 focused_is "$1" || fail "sway did not focus '$1'"
    sleep 1  # capture hearing of it: nothing shows that for a plain field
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
    sleep 1.5  # the time a write would take, were they kept
}

# A first start. The program and a Qt program run before onboarding's Grant;
# Qt looks at the switch only when it starts.
shown() { contains "$(tree)" -F -- "$1"; }
named() { contains "$(tree | cut -f3)" -xF -- "$1"; }
first_test_text() {
    tree | grep -oE 'There is no craft[^	]*|The highest compliment[^	]*|The keyboard is the instrument[^	]*' | head -n 1 || true
}
# press <key>: one key through wtype, after a Shift alone, which acts nowhere
# and takes the loss of a call's first key (see type_now).
press() { wtype -k Shift_L -k "$1"; }
start_program
wait_for 30 window_up Tarnwick || fail "the program's window did not appear"
"$qtwindow" >"$work/qt-before.log" 2>&1 &
qt_before=$!
owned $qt_before
wait_for 30 window_up "Tarnwick capture test" || fail "the Qt window did not appear"
# The welcome's entrance is timed: Return acts once its button comes, later
# on a loaded machine.
# A retry hands the focus to the Qt window and back: a keyboard focus the
# program missed while it was busy is given again. Under a full parallel run
# six tries (some 40 s) were once not enough.
for try in 1 2 3 4 5 6 7 8 9 10 11 12; do
    [ "$try" = 1 ] || focus "Tarnwick capture test"
    focus Tarnwick
    sleep 1  # the welcome's timed entrance on the first try, the keyboard focus on each: neither shows on the bus
    press Return
    wait_for 5 permission_screen && break
done
permission_screen || {
    tree | cut -f2,3 | head -30
    windows
    fail "Return did not open the permission screen"
}
# Before the grant the screen says which programs a Wayland session never records.
contains "$(tree --descriptions)" -F "GTK 4 programs, most of GNOME's own among them, are not recorded" ||
    fail "the permission screen does not say GTK 4 programs are not recorded: $(tree --descriptions | grep -i permission)"
echo "the permission screen says GTK 4 programs are not recorded"
press Return
wait_for 10 shown Continue || fail "Grant did not show the permission granted"
# The Qt program started before the grant is named for a restart.
restart_note() { contains "$(tree --descriptions)" -F "Restart tarnwick_capture_test_window to record typing in it."; }
wait_for 10 restart_note || fail "the granted screen does not name the Qt program to restart: $(tree --descriptions | grep -i permission)"
echo "the granted screen names the Qt program started before the grant for a restart"
press Return
await_capture
echo "onboarding's Grant with the program and a Qt program running: capture started"

# The first test, typed through the virtual keyboard, whose keys sit on
# whatever key codes it picks: every key is read by what it types.
wait_for 15 prints_something first_test_text || fail "the first test did not show its text"
text=$(first_test_text)
sleep 1  # it takes keys 0.4 s after it appears
wtype -d 60 -k Shift_L "$text"
wait_for 15 shown "Show me more" || fail "the first test did not end after its text was typed"
wait_for 20 named '100% accuracy' || fail "the first test typed through wtype is not at 100 %: $(tree | cut -f3 | grep -iE 'accuracy|errors')"
echo "the first test typed through wtype (${#text} characters): 100% accuracy"
# The greeting's cards come in before its button acts.
wait_for 20 welcome_cards_in || fail "the greeting's cards did not come in: $(tree | cut -f3 | head -20)"
onboarded() { grep -q '"hasCompletedOnboarding":true' "$TARNWICK_HOME/config/preferences.json"; }
for _ in 1 2 3 4 5; do
    press Return
    wait_for 5 onboarded && break
done
onboarded || fail "onboarding was not completed"
# The grant came while the program ran: its window says the same as the granted screen.
wait_for 20 named "Restart tarnwick_capture_test_window to record typing in it." ||
    fail "the window gives no note of the Qt program to restart: $(tree | cut -f3 | grep -i restart)"
echo "the window's title bar repeats the restart note"

python3 "$here/toolkit_window.py" 3 "Wayland GTK3" tarnwick-gtk3-field >"$work/gtk3.log" 2>&1 &
owned $!
python3 "$here/toolkit_window.py" 4 "Wayland GTK4" tarnwick-gtk4-field >"$work/gtk4.log" 2>&1 &
owned $!
# A program on the bus that names itself Chromium, as Chromium and the
# Electron programs do, whose keys never reach the bus.
python3 "$here/toolkit_window.py" 3 "Wayland Chromium" tarnwick-chromium-field Chromium >"$work/chromium.log" 2>&1 &
owned $!
# A password prompt the desktop's shell draws itself, as GNOME Shell does for
# polkit, the keyring and network secrets: an entry with the password role
# inside the shell's own process.
python3 "$here/toolkit_window.py" 3 "Wayland Shell prompt" gnome-shell "GNOME Shell" >"$work/shell.log" 2>&1 &
owned $!
for title in "Wayland GTK3" "Wayland GTK4" "Wayland Chromium" "Wayland Shell prompt"; do
    wait_for 30 window_up "$title" || fail "the window '$title' did not appear"
done
# The program's own window in front: it joined the bus before the grant, so
# it is known as its own, and no chip speaks of it.
focus Tarnwick
wait_for 10 has_name 'Tarnwick' || fail "the program's own window is not on the accessibility bus"
sleep 1  # a chip for the focus would show by now
lacks_name 'Paused: not visible in this program' || fail "the program's own window reads as a program whose keys are not visible"
# The Qt program started before the grant is not on the bus: the chip says
# its keys are not visible until it is restarted.
focus "Tarnwick capture test"
wait_for 10 has_name 'Paused: not visible in this program' || fail "no chip for the Qt program started before the grant"
kill "$qt_before"
wait_for_exit "$qt_before" 10 || true
"$qtwindow" >"$work/qt.log" 2>&1 &
owned $!
wait_for 30 window_up "Tarnwick capture test" || fail "the restarted Qt window did not appear"
echo "a Qt program started before the grant: not on the bus, the chip says its keys are not visible; restarted"
# The GTK 3 and Qt windows on the accessibility bus, where capture finds their fields.
on_bus() { contains "$(tree)" -F "$1"; }
for title in "Wayland GTK3" "Tarnwick capture test" "Wayland Shell prompt"; do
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

# A GTK 4 field and a Chromium-like program: their keys never reach the bus,
# and the chip says so.
chip() { has_name "$1"; }
for title in "Wayland GTK4" "Wayland Chromium"; do
    focus "$title"
    wait_for 10 chip 'Paused: not visible in this program' || { tree | grep -i paused || true; fail "no chip says the keys of '$title' are not visible"; }
    echo "'$title' in front: the chip reads \"Paused: not visible in this program\""
done
focus "Wayland GTK4"
type_unkept "gtkfour words never stored "
focus "Wayland Chromium"
type_unkept "chromelike words never stored "

# The shell's password prompt: its field pauses capture like any password
# field. The chip is read while wtype waits with the focus in that field.
focus "Wayland Shell prompt"
wtype -d 60 " " -k Tab -s 5000 "zqxshellsecret" -k Tab &
typing=$!
owned $typing
wait_for 5 chip 'Paused: secure field' || { tree | grep -i paused || true; fail "the shell's password field did not pause capture"; }
wait "$typing" || true
sleep 1.5  # the time a write of the password would take, were it kept
echo "a password field in the shell's own process: the chip reads \"Paused: secure field\""

# A locked session records nothing, and the chip says why: logind's hint,
# then a screen locker running (a process of its name: sway's own lock would
# take the keyboard from wtype too). Unlocked, typing is recorded again.
focus "Wayland GTK3"
set_locked true
wait_for 10 chip 'Paused: session locked' || { tree | grep -i paused || true; fail "no chip says the session is locked"; }
echo "logind's LockedHint set: the chip reads \"Paused: session locked\""
type_unkept "lockedword typed while locked "
set_locked false
wait_for 10 lacks_name 'Paused: session locked' || fail "the lock chip stayed after the unlock"
cp "$(command -v sleep)" "$work/swaylock"
"$work/swaylock" 60 &
locker=$!
owned $locker
wait_for 10 chip 'Paused: session locked' || fail "no chip says the session is locked while a screen locker runs"
echo "a screen locker running: the chip reads \"Paused: session locked\""
type_unkept "lockerword typed under the locker "
kill "$locker"
wait_for 10 lacks_name 'Paused: session locked' || fail "the lock chip stayed after the locker ended"
# Until keys come in the field the chip reads "Paused: not visible in this
# program": nothing shows capture ready for them after the lock, so it gets a second.
sleep 1
type_now "afterlock unlocked again "

# Tarnwick stopped (a hung or suspended program) holds up no one's typing:
# 20 keys into the GTK 3 field arrive as fast as while it runs.
typing_time() {  # the seconds from the first key until the field shows the text
    local text=$1 start
    start=$(date +%s.%N)
    wtype -d 60 " " "$text"
    wait_for 20 contains "$(cat "$work/gtk3.log")" -F "$text" || fail "the typing '$text' never reached the GTK 3 field"
    awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "%.2f\n", end - start }'
}
running_time=$(typing_time "abcdefghijklmnopqrst")
kill -STOP "$app_pid"
stopped_time=$(typing_time "tsrqponmlkjihgfedcba")
kill -CONT "$app_pid"
echo "20 keys into GTK 3: ${running_time}s with Tarnwick running, ${stopped_time}s with it stopped"
awk -v stopped="$stopped_time" -v running="$running_time" 'BEGIN { exit !(stopped <= running * 1.2) }' ||
    fail "with Tarnwick stopped the keys took ${stopped_time}s, against ${running_time}s while it ran"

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

for word in gtkfour chromelike never stored lockedword lockerword typed while locked under locker; do
    grep -q "^$word " "$work/words.txt" && { cat "$work/words.txt"; fail "'$word' was stored"; }
done
stored afterlock tarnwick-gtk3-field
stored unlocked tarnwick-gtk3-field
echo "nothing stored from the GTK 4 field, the Chromium-like one, nor while the session was locked; recorded again once unlocked"
