#!/usr/bin/env bash
# The cost of one raw key event from the X connection to the capture handler
# (median and 99th percentile) while xdotool types 10,000 keys on a private
# test desktop. Build first (cmake --build build/dev), then:
#   bench/capture_platform.sh [build folder] [keys]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
keys=${2:-10000}
tool=$build/tests/e2e/tarnwick_capture_key_latency
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }

exec "$root/scripts/test-desktop" --no-keyring -- bash -c '
    set -euo pipefail
    tool=$1 keys=$2
    out=$(mktemp)
    trap "rm -f $out" EXIT
    "$tool" "$keys" </dev/null >"$out" 2>&1 & pid=$!
    for _ in $(seq 1 100); do grep -q ready "$out" && break; sleep 0.05; done
    text=$(head -c "$keys" < <(yes abcdefghijklmnopqrstuvwxyz | tr -d "\n"))
    start=$(date +%s.%N)
    xdotool type --delay 0 "$text"
    wait "$pid"
    end=$(date +%s.%N)
    cat "$out" | grep -v ready
    echo "typing took $(echo "$end - $start" | bc) s"
' bench "$tool" "$keys"
