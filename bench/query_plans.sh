#!/usr/bin/env bash
# The query plans of every statement the test programs run, on the current
# schema with the planner statistics of a populated fixture, and the indexes
# no statement uses.
#
#   bench/query_plans.sh <build folder> [stat1.txt | fixture.sqlite]
#
# The test programs (the feature queries' tests and the analysis, capture and
# app tests) run with a preloaded recorder that keeps every distinct statement
# text; tarnwick_query_plans then explains each one. The planner statistics
# default to those of the one-year bulk fixture kept in tests/models/data.
set -euo pipefail
build=$(realpath "${1:?usage: $0 <build folder> [fixture]}")
fixture=${2:-$(dirname "$0")/../tests/models/data/one_year_stat1.txt}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for program in models analysis capture_persistence capture app insights spelling; do
    binary=$build/tests/tarnwick_${program}_tests
    [[ -x $binary ]] || { echo "missing $binary (build it first)" >&2; exit 1; }
    echo "recording statements of $program" >&2
    (cd "$out" && TARNWICK_SQL_TRACE=$out/statements LD_PRELOAD=$build/bench/libtarnwick_sql_trace.so \
        QT_QPA_PLATFORM=offscreen "$binary" --gtest_brief=1 >/dev/null 2>&1) || true
done
"$build/bench/tarnwick_query_plans" --stats "$fixture" --queries "$out/statements"
