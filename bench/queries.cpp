// Feature queries over one year of heavy typing (see OneYearFixture.hpp; the
// first run builds the fixture). Run: build/dev/bench/tarnwick_bench_queries
// TARNWICK_BENCH_FIXTURE_DAYS=30 runs over the first 30 days only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "OneYearFixture.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/OverviewProjectionRecords.hpp"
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

// The day key of the fixture's day `index` (0 is 1 January).
std::string fixtureDayKey(int index) {
    return formatDayKey(std::chrono::system_clock::time_point(
        std::chrono::milliseconds(bench::kOneYearFixtureStartMs + static_cast<std::int64_t>(index) * 86'400'000)));
}

const std::string kSource = bench::kOneYearFixturePrimarySource;

// One word event with its mastery upsert per iteration, inside a transaction
// that is rolled back, so the fixture keeps its content.
void BM_InsertWordEvent(benchmark::State& state) {
    auto& db = fixture();
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> pick(0, 2999);
    const std::vector<std::string> words = bench::one_year_detail::vocabulary();
    std::int64_t timestamp = bench::kOneYearFixtureStartMs + (fixtureDays() + 1LL) * 86'400'000;
    const auto makeEvent = [&] {
        WordEvent event;
        event.timestamp = ++timestamp;
        event.appBundleId = std::string("com.apple.Notes");
        event.inputSourceId = kSource;
        event.finalWord = event.firstAttempt = words[static_cast<std::size_t>(pick(rng))];
        event.isRealWord = 1;
        event.durationMs = 400;
        event.typingDomain = std::string("prose");
        return event;
    };
    db.execute("BEGIN");
    word_event_insert_queries::insertWordEvent(makeEvent(), db);  // the first insert loads the schema and pages
    for (auto _ : state) {
        benchmark::DoNotOptimize(word_event_insert_queries::insertWordEvent(makeEvent(), db));
    }
    db.execute("ROLLBACK");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertWordEvent)->Unit(benchmark::kMicrosecond);

// Weighted WPM over the last `range(0)` days of the year.
void BM_FetchWeightedWPM(benchmark::State& state) {
    auto& db = fixture();
    const int last = fixtureDays() - 1;
    const std::string endKey = fixtureDayKey(last);
    const std::string startKey = fixtureDayKey(std::max(0, last - static_cast<int>(state.range(0)) + 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(weighted_wpm_queries::fetchWeightedWPM(db, startKey, endKey, kSource));
    }
}
BENCHMARK(BM_FetchWeightedWPM)->Arg(1)->Arg(7)->Arg(30)->Arg(365)->Unit(benchmark::kMicrosecond);

void BM_FetchDailyWeightedWPM(benchmark::State& state) {
    auto& db = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(weighted_wpm_queries::fetchDailyWeightedWPM(
            db, fixtureDayKey(0), fixtureDayKey(fixtureDays() - 1), kSource));
    }
}
BENCHMARK(BM_FetchDailyWeightedWPM)->Unit(benchmark::kMillisecond);

void BM_FetchBestDailyWeightedWPM(benchmark::State& state) {
    auto& db = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(weighted_wpm_queries::fetchBestDailyWeightedWPM(db, kSource));
}
BENCHMARK(BM_FetchBestDailyWeightedWPM)->Unit(benchmark::kMillisecond);

// --- overview source reads

void BM_OverviewSourceWatermarks(benchmark::State& state) {
    auto& db = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(overview_source_queries::fetchOverviewSourceWatermarks(db, kSource));
}
BENCHMARK(BM_OverviewSourceWatermarks)->Unit(benchmark::kMicrosecond);

void BM_OverviewSourceDays(benchmark::State& state) {
    auto& db = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(overview_source_queries::fetchOverviewSourceDays(db, kSource));
}
BENCHMARK(BM_OverviewSourceDays)->Unit(benchmark::kMillisecond);

// The changed days after the last day's words were stored.
void BM_ChangedOverviewDays(benchmark::State& state) {
    auto& db = fixture();
    const auto marks = overview_source_queries::fetchOverviewSourceWatermarks(db, kSource);
    OverviewProjectionMetaRecord meta;
    meta.inputSourceId = kSource;
    meta.lastWordEventId = marks.lastWordEventId - 5000;
    meta.lastTypingBurstId = marks.lastTypingBurstId - 100;
    meta.lastDailyStatDate = fixtureDayKey(fixtureDays() - 2);
    for (auto _ : state) benchmark::DoNotOptimize(overview_source_queries::fetchChangedOverviewDays(db, kSource, meta));
}
BENCHMARK(BM_ChangedOverviewDays)->Unit(benchmark::kMicrosecond);

void BM_ComputeOverviewDayRow(benchmark::State& state) {
    auto& db = fixture();
    const std::string day = fixtureDayKey(fixtureDays() / 2);
    for (auto _ : state) benchmark::DoNotOptimize(overview_source_queries::computeOverviewDayRow(db, kSource, day));
}
BENCHMARK(BM_ComputeOverviewDayRow)->Unit(benchmark::kMicrosecond);

void BM_ComputeOverviewAppDayRows(benchmark::State& state) {
    auto& db = fixture();
    const std::string day = fixtureDayKey(fixtureDays() / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            overview_source_queries::computeOverviewAppDayRows(db, kSource, day, {"com.apple.mail"}));
    }
}
BENCHMARK(BM_ComputeOverviewAppDayRows)->Unit(benchmark::kMicrosecond);

}  // namespace
