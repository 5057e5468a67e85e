#!/usr/bin/env bash
# The test desktop leaves the user's settings alone: with the accessibility
# bus switched on, a Qt program on it and the desktop portal woken as the
# program wakes it (which starts the document portal with its FUSE file
# system, the permission store and a keyring), nothing appears under a fresh
# HOME (no dconf database, no config, cache or data of the desktop's
# programs). Afterwards nothing of the desktop is left: no process, no mount,
# no folder; and its exit status is the command's.
#   desktop_settings.sh <test-desktop> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
desktop=$1 window=$2
failure_details() { cat "$work/stderr"; }
home=$work/user-home
mkdir "$home"

status=0
env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR HOME="$home" \
    "$desktop" --no-keyring -- bash -c '
        printf "%s\n" "$XDG_RUNTIME_DIR" >"$2/runtime"
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" >/dev/null 2>&1 & pid=$!
        for _ in $(seq 1 100); do
            xdotool search --onlyvisible --name "^Tarnwick capture test$" >/dev/null 2>&1 && break
            sleep 0.1
        done
        if dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
                org.freedesktop.portal.Settings.Read string:org.freedesktop.appearance string:color-scheme \
                >/dev/null 2>&1; then
            echo portal >>"$2/woken"
        fi
        dbus-send --session --print-reply=literal --dest=org.freedesktop.portal.Documents \
            /org/freedesktop/portal/documents org.freedesktop.portal.Documents.GetMountPoint \
            2>/dev/null | sed -n "s/^[^\"]*\"\(.*\)\".*/\1/p" >"$2/documents" || true
        sleep 1  # time for anything the portal starts to write into HOME
        kill $pid
        exit 3' _ "$window" "$work" 2>"$work/stderr" || status=$?

[ "$status" -eq 3 ] || fail "the desktop exited with $status, not the command's 3"
echo "the desktop exits with the command's status"

runtime=$(cat "$work/runtime")
session=${runtime%/runtime}
[ -n "$session" ] && [ "$session" != "$runtime" ] || fail "the command saw no runtime folder of the desktop's: '$runtime'"
if [ -s "$work/woken" ]; then
    documents=$(cat "$work/documents")
    case "$documents" in
        "$runtime"/*) echo "the document portal mounted its file system inside the desktop's runtime folder" ;;
        *) fail "the document portal's file system is at '$documents', outside $runtime" ;;
    esac
else
    echo "note: no desktop portal on this machine"
fi

left=$(find "$home" -mindepth 1 | head -20)
[ -z "$left" ] || fail "the test desktop wrote into HOME: $left"
echo "nothing written into HOME"

[ ! -e "$session" ] || fail "the desktop's folder $session is left: $(find "$session" | head)"
! grep -qF " $session/" /proc/self/mountinfo || fail "a file system is left mounted: $(grep -F "$session" /proc/self/mountinfo)"
if env -u TARNWICK_TEST_DESKTOP_SESSION grep -lsxzF "TARNWICK_TEST_DESKTOP_SESSION=$session" /proc/[0-9]*/environ; then
    fail "processes of the desktop are left"
fi
grep -q "rm: cannot remove" "$work/stderr" && fail "the clean-up failed to remove files"
echo "no process, mount or folder of the desktop is left"
