#!/usr/bin/env bash
# Launch to capture running and to the window shown, measured from outside on the real program (the
# `tap_created_successfully` breadcrumb), its resident memory then, two
# seconds later (the window is built once capture runs), and its peak over the
# first 30 seconds (sampled every 250 ms, while the start-up history jobs,
# the stores' first loads and the insight scan run; STARTUP_APP_SECONDS sets
# another span, long enough for the history jobs to end), on a private test
# desktop with onboarding done: a new database, then each bulk
# fixture the start-up benchmark made (build/release/bench/fixtures), each
# copied to a scratch folder first, since the program writes to its database
# (the copy is deleted after its launches; a five-year copy needs some 9 GB
# free); its key stored in the test keyring. Warm page cache; three launches
# each, the first untimed (its memory is reported: it runs the one-time fills
# and repairs). STARTUP_APP_RSS_SERIES=folder keeps each launch's samples
# ("ms rss_mb anon_mb file_mb cpu_ms" lines, the last the process's processor
# time so far: it levels off once the jobs are done) there.
# STARTUP_APP_ONLY="new bulk-v2-1825d" runs only the databases it names.
#
# The bulk fixtures' days are fixed (from 2025-01-01), so on the real clock a
# "last 30 days" read finds nothing in one year and, in five, every word dated
# after today. STARTUP_APP_CLOCK=fixture runs each launch with its wall clock
# (libfaketime, Debian package faketime) at the midnight after the fixture's
# last day, where those windows hold what a heavy typist's last month holds;
# the new database then runs at today's date under the same library, which
# adds its own cost to launch-to-capture (about 1-2 s on a loaded machine):
# compare its memory, and its times only with each other.
#   bench/startup_app.sh [build folder of the program and tests] [fixtures folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
fixtures=${2:-$root/build/release/bench/fixtures}
app=$build/src/tarnwick
fill=$build/tests/tarnwick_e2e_history_fill
[ -x "$app" ] && [ -x "$fill" ] || { echo "build $app and $fill first" >&2; exit 2; }
faketime_lib=""
if [ "${STARTUP_APP_CLOCK:-}" = fixture ]; then
    faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
    [ -f "$faketime_lib" ] || { echo "STARTUP_APP_CLOCK=fixture needs libfaketime (apt-get install faketime)" >&2; exit 2; }
fi
key=7461726e7769636b2d62756c6b2d666978747572652d6b65792d303030303031  # kBulkFixtureKeyText

exec "$root/scripts/test-desktop" -- bash -c '
    set -euo pipefail
    app=$1 fill=$2 fixtures=$3 key=$4 series=$5 faketime_lib=$6 only=$7 seconds=$8
    clock=()  # what the launch command is prefixed with: the wall clock it runs at, if any
    # A pipe nobody writes: `read -t` on it waits without starting a process.
    exec {idle}<> <(:)
    launch() {  # home -> "ms shown_ms rss_mb rss_2s_later_mb peak_rss_mb"
        local home=$1 crumbs=$1/state/Diagnostics/breadcrumbs.log content=""
        rm -f "$crumbs"
        # Polled with shell builtins only: a process started per poll costs
        # milliseconds on a busy machine, and they would count as start-up.
        local began=${EPOCHREALTIME/./}
        env "${clock[@]}" TARNWICK_HOME=$home "$app" >/dev/null 2>&1 & local pid=$!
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
            local now=${EPOCHREALTIME/./} line anon_kb=0 file_kb=0 stat
            (( now < next )) && return 0
            next=$(( now + 250000 ))
            rss_kb=0
            while IFS= read -r line; do
                case $line in
                    VmRSS:*) rss_kb=${line//[!0-9]/} ;;
                    RssAnon:*) anon_kb=${line//[!0-9]/} ;;
                    RssFile:*) file_kb=${line//[!0-9]/}; break ;;
                esac
            done </proc/$pid/status
            read -r -a stat </proc/$pid/stat  # utime and stime, in ticks of 10 ms
            (( rss_kb > peak )) && peak=$rss_kb
            series+="$(( (now - began) / 1000 )) $(( rss_kb / 1024 )) $(( anon_kb / 1024 )) $(( file_kb / 1024 )) $(( (stat[13] + stat[14]) * 10 ))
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
        while (( ${EPOCHREALTIME/./} - began < seconds * 1000000 )); do sample; read -r -t 0.05 -u "$idle" || true; done
        [ -n "$series_file" ] && printf "%s" "$series" >"$series_file"
        kill -TERM "$pid"; wait "$pid" || true
        echo "$ms $shown $rss $settled $(( peak / 1024 ))"
    }
    run() {  # name home
        # The first launch after the copy runs the one-time fills and repairs:
        # reported apart, its times not comparable with the later launches.
        series_file=${series:+$series/$1-0.txt}
        echo "$1 first launch, untimed: rss_mb rss_2s_later_mb peak_rss_${seconds}s_mb: $(launch "$2" | cut -d" " -f3-)"
        for round in 1 2; do
            series_file=${series:+$series/$1-$round.txt}
            echo "$1 launch-to-capture_ms launch-to-window-shown_ms rss_mb rss_2s_later_mb peak_rss_${seconds}s_mb: $(launch "$2")"
        done
    }
    work=$(mktemp -d); trap "rm -rf $work" EXIT
    for name in new $(cd "$fixtures" && ls bulk-v2-*d.sqlite 2>/dev/null | sed "s/\.sqlite$//"); do
        [ -z "$only" ] || [[ " $only " == *" $name "* ]] || continue
        home=$work/$name; mkdir -p "$home/config" "$home/data"
        if [ -n "$faketime_lib" ]; then
            # The midnight after the last day of the fixture: its days start on
            # 2025-01-01 and are rounded up to whole weeks.
            at=$(date +%s)
            if [[ $name =~ ^bulk-v2-([0-9]+)d$ ]]; then
                at=$(( 1735689600 + (BASH_REMATCH[1] + 6) / 7 * 7 * 86400 ))
            fi
            clock=(LD_PRELOAD=$faketime_lib FAKETIME_FMT=%s FAKETIME=@$at FAKETIME_DONT_FAKE_MONOTONIC=1)
        fi
        echo "{\"hasCompletedOnboarding\": true}" >"$home/config/preferences.json"
        if [ "$name" != new ]; then
            cp "$fixtures/$name.sqlite" "$home/data/tarnwick.sqlite"
            TARNWICK_HOME=$home "$fill" key "$key"
        fi
        run "$name" "$home"
        rm -rf "$home"
    done
' bench "$app" "$fill" "$fixtures" "$key" "${STARTUP_APP_RSS_SERIES:-}" "$faketime_lib" "${STARTUP_APP_ONLY:-}" "${STARTUP_APP_SECONDS:-30}"
