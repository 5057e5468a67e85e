#!/usr/bin/env bash
# The README's `scripts/run` on a machine without a display, ended with
# SIGTERM as a service manager or `kill` would: the signal reaches Tarnwick,
# the script waits for it to quit, its data folder stays until then, and the
# script's exit status is Tarnwick's. The script runs as it is, from a copy of
# scripts/ whose set-up and build steps are stand-ins over the built program.
#   run_script.sh <source dir> <tarnwick>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
source_dir=$(realpath "$1") app=$(realpath "$2")

mkdir -p "$work/repo/scripts" "$work/bin" "$work/build/src"
cp "$source_dir/scripts/run" "$source_dir/scripts/test-desktop" "$work/repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/bootstrap"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/repo/scripts/bootstrap" "$work/bin/cmake"
ln -s "$app" "$work/build/src/tarnwick"

# Each run of the program, by the data folder scripts/run gave it.
program_of() {  # home: the PIDs of the processes that run the program there
    local file pid
    for file in $(grep -lsxzF "TARNWICK_HOME=$1" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$app" ] && echo "$pid"
    done
    return 0
}

run_once() {  # signal
    local out=$work/run-$1.out
    : >"$out"
    env -u DISPLAY -u WAYLAND_DISPLAY -u TARNWICK_HOME -u TARNWICK_KEYRING_PASSWORD -u TARNWICK_TEST_DESKTOP_BUS \
        PATH="$work/bin:$PATH" TARNWICK_RUN_BUILD_DIR="$work/build" QT_QPA_PLATFORM=xcb \
        "$work/repo/scripts/run" >"$out" 2>&1 &
    local run=$!
    owned "$run"
    said_home() { contains "$(cat "$out")" 'keeps its data in'; }
    wait_for 30 said_home || fail "scripts/run did not say where the data is: $(cat "$out")"
    local home
    home=$(sed -n 's/.*this run keeps its data in \(.*\), removed when it ends\./\1/p' "$out" | head -n 1)
    [ -d "$home" ] || fail "no data folder: $(cat "$out")"
    crumbs=$home/state/Diagnostics/breadcrumbs.log
    wait_for 60 has_crumb database_ready || fail "Tarnwick did not open its database: $(cat "$out")"
    local program
    program=$(program_of "$home")
    [ -n "$program" ] || fail "no running Tarnwick found"

    kill -"$1" "$run"
    # While Tarnwick runs, the script runs too and its data stays.
    while kill -0 "$program" 2>/dev/null; do
        kill -0 "$run" 2>/dev/null || fail "scripts/run ended while Tarnwick still ran"
        [ -d "$home/data" ] || fail "the data folder went while Tarnwick still ran"
        sleep 0.05
    done
    local status=0
    wait_for_exit "$run" 15 || status=$?
    [ "$status" -ne 124 ] || fail "scripts/run still running after Tarnwick ended"
    [ "$status" -eq 0 ] || fail "scripts/run exit status $status, Tarnwick quits with 0: $(cat "$out")"
    [ ! -e "$home" ] || fail "the data folder was left behind"
    echo "SIG$1: Tarnwick quit first, then scripts/run with its status ($status), its data folder gone"
}

# SIGINT is left out: a background job (this one) ignores it from the start.
run_once TERM
run_once HUP
echo "all passed"
