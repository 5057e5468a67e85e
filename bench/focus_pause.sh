#!/usr/bin/env bash
# How long capture stays paused after a focus move with a responsive program
# (median and 99th percentile of the live focus confirmation), on a private
# test desktop with a Qt window of our own. Build first, then:
#   bench/focus_pause.sh [build folder] [count]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
count=${2:-300}
tool=$build/tests/e2e/tarnwick_focus_pause
window=$build/tests/e2e/tarnwick_privacy_window
[ -x "$tool" ] && [ -x "$window" ] || { echo "build $tool and $window first" >&2; exit 2; }

exec "$root/scripts/test-desktop" --no-keyring -- bash -c '
    set -euo pipefail
    tool=$1 window=$2 count=$3
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" --title "Focus pause" >/dev/null 2>&1 & pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --name "^Focus pause\$" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    sleep 1
    "$tool" "$count"
' bench "$tool" "$window" "$count"
