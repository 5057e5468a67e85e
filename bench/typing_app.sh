#!/usr/bin/env bash
# The real program's processor time while the user types, measured from
# outside on a private test desktop with onboarding done: the program runs on
# a history (a data folder, as bench/startup_app.sh keeps with
# STARTUP_APP_KEEP, its one-time fills done), is left WARM seconds to settle,
# then a window of our own (tarnwick_capture_test_window) takes a sentence of
# fifteen words over and over at 70 ms a key for SPAN seconds, and the
# program's processor time is printed every 30 s, for the whole span and for
# the 15 s after it. Every word is captured and stored, so each tab and
# engine that follows the database refreshes as it does for a user at work.
#
#   bench/typing_app.sh [build folder] [data folder] [WARM seconds] [SPAN seconds]
#
# Figures (the five-year bulk fixture after its fills, a fast cross-hand pair
# made to stay unclassified as it does for most practised typists, Release
# build, load under 2, 120 s of typing, 570 words):
#   before: 170 s of processor time (1.42 cores); the Training tab loaded 43
#     times at 350-600 ms, each load reading the month's problem words and
#     the diagnosis month again, and the Words tab's refreshes the month's
#     problem words again, each commit of a word voiding the kept read.
#   the month's problem words grown by the words typed since the kept read
#     (read as a range of ids): 65.6 s (0.55 cores).
#   the weakness diagnosis's whole days kept: 44.1 s (0.37 cores); the
#     Training tab's 58 loads 80 ms each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
data=${2:?a data folder of a history}
warm=${3:-40} span=${4:-120}
app=$build/src/tarnwick
fill=$build/tests/e2e/tarnwick_e2e_history_fill
window=$build/tests/e2e/tarnwick_capture_test_window
[ -x "$app" ] && [ -x "$fill" ] && [ -x "$window" ] || { echo "build $app, $fill and $window first" >&2; exit 2; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data"
echo '{"hasCompletedOnboarding": true}' >"$home/config/preferences.json"
cp -a "$data/." "$home/data/"
sync
key=7461726e7769636b2d62756c6b2d666978747572652d6b65792d303030303031  # kBulkFixtureKeyText
"$root/scripts/test-desktop" -- bash -c '
    set -euo pipefail
    app=$1 window=$2 home=$3 warm=$4 span=$5 fill=$6 key=$7
    TARNWICK_HOME=$home "$fill" key "$key" >/dev/null  # the key in the secret store of the desktop
    TARNWICK_HOME=$home "$app" >"$home/app.out" 2>&1 & pid=$!
    cpu() { local st; read -r -a st </proc/$pid/stat; echo $(( (st[13] + st[14]) * 10 )); }
    sleep "$warm"
    "$window" & shown=$!
    sleep 2
    wid=$(xdotool search --name "^Tarnwick capture test\$" | head -1)
    xdotool windowactivate --sync "$wid"; sleep 1
    start=$(cpu); last=$start; began=$(date +%s); mark=$began; words=0
    while [ $(( $(date +%s) - began )) -lt "$span" ]; do
        xdotool type --delay 70 "the quick brown fox jumps over the lazy dog while typing careful daily practice drills "
        words=$((words + 15))
        now=$(date +%s)
        if [ $((now - mark)) -ge 30 ]; then
            c=$(cpu); echo "t+$((now - began)) s: $words words, processor +$((c - last)) ms in $((now - mark)) s"
            last=$c; mark=$now
        fi
    done
    typed=$(cpu); echo "typing $span s: $words words, processor $((typed - start)) ms"
    sleep 15; echo "the 15 s after: processor +$(( $(cpu) - typed )) ms"
    kill "$shown"; kill -TERM "$pid"; wait "$pid" || true
' typing "$app" "$window" "$home" "$warm" "$span" "$fill" "$key"
