#!/usr/bin/env bash
# The query plans of every statement the test programs run, on the current
# schema with the planner statistics of a populated fixture, and the indexes
# no statement uses.
#
#   bench/query_plans.sh <build folder> [stat1.txt | fixture.sqlite]
#
# The engine's test programs (one per folder of src/) run with a preloaded recorder that keeps every distinct statement
# text; tarnwick_query_plans then explains each one. The planner statistics
# default to those of the one-year bulk fixture kept in tests/models/data.
set -euo pipefail
build=$(realpath "${1:?usage: $0 <build folder> [fixture]}")
fixture=${2:-$(dirname "$0")/../tests/models/data/one_year_stat1.txt}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
programs=()
for binary in "$build"/tests/tarnwick_*_tests; do
    program=${binary##*/tarnwick_}; program=${program%_tests}
    # The views and the desktop's services run no statement of their own.
    case $program in ui | secret_service | desktop_session) continue ;; esac
    programs+=("$binary")
done
[[ ${#programs[@]} -gt 0 ]] || { echo "no test programs in $build/tests (build them first)" >&2; exit 1; }
for binary in "${programs[@]}"; do
    program=${binary##*/tarnwick_}; program=${program%_tests}
    echo "recording statements of $program" >&2
    (cd "$out" && TARNWICK_SQL_TRACE=$out/statements LD_PRELOAD=$build/bench/libtarnwick_sql_trace.so \
        QT_QPA_PLATFORM=offscreen "$binary" --gtest_brief=1 >/dev/null 2>&1) || true
done
"$build/bench/tarnwick_query_plans" --stats "$fixture" --queries "$out/statements"
