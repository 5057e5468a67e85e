#!/usr/bin/env bash
# The test desktop leaves the user's settings alone: with the accessibility
# bus switched on and a Qt program on it, nothing appears under a fresh HOME
# (no dconf database, no config or cache of the desktop's programs).
#   desktop_settings.sh <test-desktop> <test_window>
set -euo pipefail
desktop=$1 window=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
    "$desktop" --no-keyring -- bash -c '
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" >/dev/null 2>&1 & pid=$!
        for _ in $(seq 1 100); do
            xdotool search --onlyvisible --name "^Tarnwick capture test$" >/dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 1
        kill $pid' _ "$window"

left=$(find "$home" -mindepth 1 | head -20)
if [ -n "$left" ]; then
    echo "FAIL: the test desktop wrote into HOME:"
    echo "$left"
    exit 1
fi
echo "nothing written into HOME"
