// The insight cards' database work on a year of typing (the bulk fixture of
// the start-up benchmark, made on first use): one feature snapshot build, the
// full rebuild of the year's insight aggregates, and the incremental run the
// scheduler makes after a day of typing. The aggregate runs write to the
// fixture's insight tables only.
#include <benchmark/benchmark.h>


#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "insight_cards/InsightAggregateEngine.hpp"
#include "insight_cards/InsightCalendar.hpp"
#include "insight_cards/InsightFeatureSnapshotBuilder.hpp"
#include "models/queries/DatabaseInsightSnapshotReads.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {
namespace {

constexpr int kInsightBenchDays = 365;

// A manager on the year's fixture, for the life of one benchmark.
struct InsightBenchDatabase : bench::BulkFixtureDatabase {
    InsightBenchDatabase() : BulkFixtureDatabase("insights", kInsightBenchDays) {}
};

// Noon of the fixture's last day.
std::chrono::system_clock::time_point insightBenchNow() {
    return insight_calendar::timeOfMilliseconds(bench::kOneYearFixtureStartMs +
                                                (kInsightBenchDays - 1) * 86'400'000LL + 43'200'000LL);
}

void aggregateFullRebuild(benchmark::State& state) {
    InsightBenchDatabase db;
    const InsightAggregateEngine engine(*db.manager, insightBenchNow);
    std::int64_t days = 0;
    for (auto _ : state) days = static_cast<std::int64_t>(engine.run(bench::kOneYearFixturePrimarySource, std::nullopt).dayKeys.size());
    state.counters["days"] = static_cast<double>(days);
}

// The days with typing, the first read of a full rebuild: one index seek per
// day (argument 0), against the one pass that converts every word's time (1).
void typingDaysOfTheYear(benchmark::State& state) {
    InsightBenchDatabase db;
    const bool scan = state.range(0) != 0;
    std::size_t days = 0;
    for (auto _ : state) {
        days = db.manager
                   ->scheduledRead("insights.typing_days_of_the_year",
                                   [scan](Connection& reader) {
                                       if (!scan) {
                                           return insight_aggregate_queries::fetchWordEventDays(
                                               reader, bench::kOneYearFixturePrimarySource, std::nullopt);
                                       }
                                       auto statement = reader.prepare(
                                           "SELECT DISTINCT date(timestamp / 1000, 'unixepoch', 'localtime') AS day "
                                           "FROM word_events WHERE input_source_id = ? ORDER BY day");
                                       statement.bind(1, bench::kOneYearFixturePrimarySource);
                                       std::vector<std::string> result;
                                       while (statement.step()) result.push_back(statement.columnText(0));
                                       return result;
                                   })
                   .size();
    }
    state.counters["days"] = static_cast<double>(days);
    state.SetLabel(scan ? "one pass over every word" : "one seek per day");
}

void aggregateAfterADay(benchmark::State& state) {
    InsightBenchDatabase db;
    const InsightAggregateEngine engine(*db.manager, insightBenchNow);
    const std::int64_t since = insight_calendar::millisecondsOf(insightBenchNow()) - 86'400'000LL;
    for (auto _ : state) benchmark::DoNotOptimize(engine.run(bench::kOneYearFixturePrimarySource, since));
}

void snapshotBuild(benchmark::State& state) {
    InsightBenchDatabase db;
    InsightAggregateEngine(*db.manager, insightBenchNow).run(bench::kOneYearFixturePrimarySource, std::nullopt);
    DatabaseInsightSnapshotReads reads(*db.manager);
    const InsightFeatureSnapshotBuilder builder(reads);
    for (auto _ : state) benchmark::DoNotOptimize(builder.build(bench::kOneYearFixturePrimarySource, insightBenchNow()));
}

// Each of the snapshot's reads alone, in milliseconds, to show where a build spends its time.
void snapshotReadsOneByOne(benchmark::State& state) {
    InsightBenchDatabase db;
    InsightAggregateEngine(*db.manager, insightBenchNow).run(bench::kOneYearFixturePrimarySource, std::nullopt);
    DatabaseInsightSnapshotReads m(*db.manager);
    const std::string src = bench::kOneYearFixturePrimarySource;
    const auto now = insightBenchNow();
    const std::int64_t nowMs = insight_calendar::millisecondsOf(now);
    const std::int64_t monthAgoMs = nowMs - 30 * 86'400'000LL;
    const std::string today = formatInsightDayKey(now);
    const std::string weekStart = formatInsightDayKey(now - std::chrono::hours(24 * 6));
    const std::string monthStart = formatInsightDayKey(now - std::chrono::hours(24 * 30));
    const auto time = [&](const char* name, auto&& read) {
        const auto began = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read());
        state.counters[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    };
    for (auto _ : state) {
        time("r01_counts", [&] { return m.readInsightRowCounts(src, {}).get(); });
        time("r02_peaks", [&] { return m.readDailyPeakWPM(src, today, 5, {}).get(); });
        time("r03_week_wpm", [&] { return m.readWeightedWPM(src, weekStart, today, {}).get(); });
        time("r07_daily_stats", [&] { return m.readDailyStats(src, monthStart, today, {}).get(); });
        time("r08_daily_wpm", [&] { return m.readDailyWeightedWPM(src, weekStart, today, {}).get(); });
        time("r09_corrections", [&] { return m.readCorrectionRates(src, nowMs, 7, {}).get(); });
        time("r10_top_error", [&] { return m.readTopErrorWord(src, monthAgoMs, nowMs, {}).get(); });
        time("r11_flow", [&] { return m.readFlowBurstProfile(src, monthStart, today, {}).get(); });
        time("r12_night", [&] { return m.readNightWordShare(src, monthAgoMs, nowMs, {}).get(); });
        time("r13_vocabulary", [&] { return m.readUniqueVocabularyCount(src, monthAgoMs, nowMs, {}).get(); });
        time("r14_streaks", [&] { return m.readStreaks(src, monthStart, today, today, {}).get(); });
        time("r15_top_app", [&] { return m.readTopAppShare(src, monthStart, {}).get(); });
        time("r16_work_play", [&] { return m.readWorkPlayShare(src, monthStart, {}).get(); });
        time("r17_lengths", [&] { return m.readWordLengthAccuracy(src, monthStart, {}).get(); });
        time("r18_bests", [&] { return m.readInsightPBMetrics(src, {}).get(); });
        time("nemesis", [&] { return m.readWordCorrectionRateImprovement("the", src, nowMs, {}).get(); });
    }
}

// Each read of an incremental aggregate run alone, in milliseconds: the days
// to recompute, one day's two totals and the personal bests.
void aggregateReadsOneByOne(benchmark::State& state) {
    InsightBenchDatabase db;
    const std::string src = bench::kOneYearFixturePrimarySource;
    const auto now = insightBenchNow();
    const std::int64_t nowMs = insight_calendar::millisecondsOf(now);
    const auto [dayStart, dayEnd] = InsightAggregateEngine::dayBoundsMs(formatInsightDayKey(now));
    const auto time = [&](const char* name, auto&& read) {
        const auto began = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(db.manager->scheduledRead("insights.aggregate_reads_one_by_one", read));
        state.counters[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    };
    for (auto _ : state) {
        time("days", [&](Connection& r) {
            return insight_aggregate_queries::fetchWordEventDays(r, src, nowMs - 86'400'000LL);
        });
        time("app_totals",
             [&](Connection& r) { return insight_aggregate_queries::fetchInsightAppTotals(r, src, dayStart, dayEnd); });
        time("length_totals", [&](Connection& r) {
            return insight_aggregate_queries::fetchInsightWordLengthTotals(r, src, dayStart, dayEnd);
        });
        time("personal_bests",
             [&](Connection& r) { return insight_aggregate_queries::fetchInsightPersonalBests(r, src); });
    }
}

BENCHMARK(snapshotReadsOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(aggregateReadsOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(snapshotBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(aggregateAfterADay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(typingDaysOfTheYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(aggregateFullRebuild)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tarnwick
