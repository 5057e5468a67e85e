// The results screen's reads after a drill, over one year of heavy typing
// (see OneYearFixture.hpp; the first run builds the fixture): the drill type's
// 100 newest sessions, the drilled keys' and words' progress and the week's
// change. Run: build/dev/bench/tarnwick_bench_results_loader
// TARNWICK_BENCH_FIXTURE_DAYS=30 runs over the first 30 days only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "OneYearFixture.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/DrillSessionReadQueries.hpp"
#include "shared/Formatters.hpp"

using namespace tarnwick;

namespace {

int fixtureDays() {
    static const int days = [] {
        const char* text = std::getenv("TARNWICK_BENCH_FIXTURE_DAYS");
        return text ? std::clamp(std::atoi(text), 1, bench::kOneYearFixtureDays) : bench::kOneYearFixtureDays;
    }();
    return days;
}

Connection& fixture() {
    static std::unique_ptr<Connection> db = bench::openOneYearFixture(
        bench::ensureOneYearFixture(bench::defaultOneYearFixturePath(fixtureDays()), fixtureDays()));
    return *db;
}

void BM_RecentDrillSessions(benchmark::State& state) {
    Connection& db = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(drill_session_read_queries::fetchRecentDrillSessions(db, "keyFocus", 100));
}
BENCHMARK(BM_RecentDrillSessions)->Unit(benchmark::kMicrosecond);

void BM_KeyAccuracyProgress(benchmark::State& state) {
    Connection& db = fixture();
    const std::vector<std::string> keys{"e", "r", "t"};
    for (auto _ : state) benchmark::DoNotOptimize(diagnosis_history_queries::fetchKeyAccuracyProgress(db, keys));
}
BENCHMARK(BM_KeyAccuracyProgress)->Unit(benchmark::kMicrosecond);

void BM_WordAccuracyProgress(benchmark::State& state) {
    Connection& db = fixture();
    const std::vector<std::string> words{"the", "their", "there", "about", "which"};
    for (auto _ : state) benchmark::DoNotOptimize(diagnosis_history_queries::fetchWordAccuracyProgress(db, words));
}
BENCHMARK(BM_WordAccuracyProgress)->Unit(benchmark::kMicrosecond);

void BM_KeyWeekAccuracySpan(benchmark::State& state) {
    Connection& db = fixture();
    // The fixture's last week.
    const std::int64_t lastWeekMs = bench::kOneYearFixtureStartMs + std::int64_t{fixtureDays() - 7} * 86'400'000;
    const std::string weekStart =
        formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(lastWeekMs)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(diagnosis_history_queries::fetchKeyWeekAccuracySpan(
            db, "e", bench::kOneYearFixturePrimarySource, weekStart));
    }
}
BENCHMARK(BM_KeyWeekAccuracySpan)->Unit(benchmark::kMicrosecond);

}  // namespace
