#!/usr/bin/env bash
# Launch to capture running and to the window shown, measured from outside on the real program (the
# `tap_created_successfully` breadcrumb), its resident memory then, two
# seconds later (the window is built once capture runs), and its peak over the
# first 30 seconds (sampled every 250 ms, while the start-up history jobs,
# the stores' first loads and the insight scan run), on a private test
# desktop with onboarding done: a new database, then each bulk
# fixture the start-up benchmark made (build/release/bench/fixtures, linked in
# place, so the program writes to them; its key stored in the test keyring). Warm page cache; three launches
# each, the first untimed. STARTUP_APP_RSS_SERIES=folder keeps each timed
# launch's samples ("ms rss_mb" lines) there.
#   bench/startup_app.sh [build folder of the program and tests] [fixtures folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
fixtures=${2:-$root/build/release/bench/fixtures}
app=$build/src/tarnwick
fill=$build/tests/tarnwick_e2e_history_fill
[ -x "$app" ] && [ -x "$fill" ] || { echo "build $app and $fill first" >&2; exit 2; }
key=7461726e7769636b2d62756c6b2d666978747572652d6b65792d303030303031  # kBulkFixtureKeyText

exec "$root/scripts/test-desktop" -- bash -c '
    set -euo pipefail
    app=$1 fill=$2 fixtures=$3 key=$4 series=$5
    # A pipe nobody writes: `read -t` on it waits without starting a process.
    exec {idle}<> <(:)
    launch() {  # home -> "ms shown_ms rss_mb rss_2s_later_mb peak_rss_30s_mb"
        local home=$1 crumbs=$1/state/Diagnostics/breadcrumbs.log content=""
        rm -f "$crumbs"
        # Polled with shell builtins only: a process started per poll costs
        # milliseconds on a busy machine, and they would count as start-up.
        local began=${EPOCHREALTIME/./}
        TARNWICK_HOME=$home "$app" >/dev/null 2>&1 & local pid=$!
        for ((i = 0; i < 60000; i++)); do
            if [ -f "$crumbs" ]; then
                IFS= read -r -d "" content <"$crumbs" || true
                [[ $content == *tap_created_successfully* ]] && break
            fi
            read -r -t 0.001 -u "$idle" || true
        done
        local ms=$(( (${EPOCHREALTIME/./} - began) / 1000 ))
        local peak=0 rss_kb=0 series="" next=0
        sample() {  # every 250 ms at most; builtins only
            local now=${EPOCHREALTIME/./} line
            (( now < next )) && return 0
            next=$(( now + 250000 ))
            rss_kb=0
            while IFS= read -r line; do
                [[ $line == VmRSS:* ]] && { rss_kb=${line//[!0-9]/}; break; }
            done </proc/$pid/status
            (( rss_kb > peak )) && peak=$rss_kb
            series+="$(( (now - began) / 1000 )) $(( rss_kb / 1024 ))
"
        }
        sample
        local rss=$(( rss_kb / 1024 ))
        # The window is shown once capture runs; its first frame follows the
        # map at once (bench/ui_shell times building it to that frame).
        for ((i = 0; i < 3000; i++)); do
            xdotool search --onlyvisible --name "^Tarnwick\$" >/dev/null 2>&1 && break
            sample
            read -r -t 0.005 -u "$idle" || true
        done
        local shown=$(( (${EPOCHREALTIME/./} - began) / 1000 ))
        # Again once the window and what follows capture have been built.
        local settled_at=$(( ${EPOCHREALTIME/./} + 2000000 ))
        while (( ${EPOCHREALTIME/./} < settled_at )); do sample; read -r -t 0.05 -u "$idle" || true; done
        next=0; sample
        local settled=$(( rss_kb / 1024 ))
        while (( ${EPOCHREALTIME/./} - began < 30000000 )); do sample; read -r -t 0.05 -u "$idle" || true; done
        [ -n "$series_file" ] && printf "%s" "$series" >"$series_file"
        kill -TERM "$pid"; wait "$pid" || true
        echo "$ms $shown $rss $settled $(( peak / 1024 ))"
    }
    run() {  # name home
        series_file="" launch "$2" >/dev/null
        for round in 1 2; do
            series_file=${series:+$series/$1-$round.txt}
            echo "$1 launch-to-capture_ms launch-to-window-shown_ms rss_mb rss_2s_later_mb peak_rss_30s_mb: $(launch "$2")"
        done
    }
    work=$(mktemp -d); trap "rm -rf $work" EXIT
    for name in new $(cd "$fixtures" && ls bulk-v2-*d.sqlite 2>/dev/null | sed "s/\.sqlite$//"); do
        home=$work/$name; mkdir -p "$home/config" "$home/data"
        echo "{\"hasCompletedOnboarding\": true}" >"$home/config/preferences.json"
        if [ "$name" != new ]; then
            ln "$fixtures/$name.sqlite" "$home/data/tarnwick.sqlite"
            rm -f "$fixtures/install_identity.json"
            TARNWICK_HOME=$home "$fill" key "$key"
        fi
        run "$name" "$home"
    done
' bench "$app" "$fill" "$fixtures" "$key" "${STARTUP_APP_RSS_SERIES:-}"
