// The weekly report's snapshot over one year of heavy typing (see
// OneYearFixture.hpp; the first run builds the fixture). Run:
// build/dev/bench/tarnwick_bench_weekly_reports
// TARNWICK_BENCH_FIXTURE_DAYS=30 runs over the first 30 days only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "OneYearFixture.hpp"
#include "trends/WeeklyReport.hpp"

using namespace tarnwick;

namespace {

int reportFixtureDays() {
    static const int days = [] {
        const char* text = std::getenv("TARNWICK_BENCH_FIXTURE_DAYS");
        return text ? std::clamp(std::atoi(text), 1, bench::kOneYearFixtureDays) : bench::kOneYearFixtureDays;
    }();
    return days;
}

Connection& reportFixture() {
    static std::unique_ptr<Connection> db = bench::openOneYearFixture(
        bench::ensureOneYearFixture(bench::defaultOneYearFixturePath(reportFixtureDays()), reportFixtureDays()));
    return *db;
}

// The Monday of the fixture's last complete week.
std::int64_t lastFixtureWeek() {
    const std::int64_t end = bench::kOneYearFixtureStartMs + std::int64_t{reportFixtureDays()} * 86'400'000;
    return WeeklyReportWriter::weekStartMs(end) - WeeklyReportWriter::kWeekMs;
}

// One week's snapshot: all input sources together, then one source.
void BM_WeeklyReportSnapshot(benchmark::State& state) {
    const std::string source = state.range(0) == 0 ? std::string() : bench::kOneYearFixturePrimarySource;
    const std::int64_t week = lastFixtureWeek();
    std::int64_t words = 0;
    for (auto _ : state) {
        const auto snapshot =
            WeeklyReportWriter::loadSnapshot(reportFixture(), source, week, week + WeeklyReportWriter::kWeekMs);
        words = snapshot.totalWordsTyped;
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_WeeklyReportSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first launch's backfill: four weeks for all sources and each of the two.
void BM_WeeklyReportBackfillSnapshots(benchmark::State& state) {
    const std::int64_t thisWeek = lastFixtureWeek() + WeeklyReportWriter::kWeekMs;
    const std::string sources[] = {"", bench::kOneYearFixturePrimarySource, bench::kOneYearFixtureSecondarySource};
    for (auto _ : state) {
        for (int k = 4; k >= 1; --k) {
            const std::int64_t week = thisWeek - k * WeeklyReportWriter::kWeekMs;
            for (const auto& source : sources) {
                benchmark::DoNotOptimize(WeeklyReportWriter::loadSnapshot(reportFixture(), source, week,
                                                                          week + WeeklyReportWriter::kWeekMs));
            }
        }
    }
}
BENCHMARK(BM_WeeklyReportBackfillSnapshots)->Unit(benchmark::kMillisecond)->Iterations(2);

// Encoding a full document (five pairs, ten words).
void BM_WeeklyReportEncode(benchmark::State& state) {
    WeeklyReportPayload payload;
    payload.weekStartDate = "2025-12-22";
    payload.weekEndDate = "2025-12-28";
    for (int i = 0; i < 5; ++i) payload.top5BigramWeaknesses.push_back({"t" + std::to_string(i), 100, 4.5, 4.5});
    for (int i = 0; i < 10; ++i) payload.top10ProblemWords.push_back({"word" + std::to_string(i), 20, 3, 15});
    for (auto _ : state) benchmark::DoNotOptimize(WeeklyReportWriter::encodePayload(payload));
}
BENCHMARK(BM_WeeklyReportEncode);

}  // namespace
