// The insight cards' evaluation on a year of typing (the bulk fixture, made on
// first use): one incremental scheduler evaluation as the program runs it
// after new typing (the day's aggregates, a shadow and a primary evaluation
// over a fresh snapshot, the materialised cards, the state row), and the
// unlock engine's part of it alone. Writes the fixture's insight tables only.
// The argument 0 reads the words themselves, 1 the word event summaries.
#include <benchmark/benchmark.h>


#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "insight_cards/BuiltInInsightDefinitions.hpp"
#include "insight_cards/InsightAggregateEngine.hpp"
#include "insight_cards/InsightCalendar.hpp"
#include "insight_cards/InsightCardMaterializer.hpp"
#include "insight_cards/InsightFeatureSnapshotBuilder.hpp"
#include "insight_cards/InsightUnlockEngine.hpp"
#include "insight_cards/InsightUnlockScheduler.hpp"
#include "models/queries/DatabaseInsightSnapshotReads.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "models/queries/InsightStateQueries.hpp"

namespace tarnwick {
namespace {

constexpr int kCardBenchDays = 365;
constexpr std::int64_t kCardBenchDayMs = 86'400'000;

// A manager on the year's fixture, for the life of one benchmark.
struct CardBenchDatabase : bench::BulkFixtureDatabase {
    CardBenchDatabase() : BulkFixtureDatabase("cards", kCardBenchDays) {
        // The aggregates of the year exist, as after the first evaluation.
        InsightAggregateEngine(*manager, [] { return now(); }).run(bench::kOneYearFixturePrimarySource, std::nullopt);
    }

    // Noon of the fixture's last day.
    static std::chrono::system_clock::time_point now() {
        return insight_calendar::timeOfMilliseconds(bench::kOneYearFixtureStartMs +
                                                    (kCardBenchDays - 1) * kCardBenchDayMs + 43'200'000LL);
    }
};

// What the scheduler runs after new typing: the last success a day ago, a
// new engine each time so the snapshot is built afresh.
void incrementalEvaluation(benchmark::State& state) {
    CardBenchDatabase db;
    db.useWordEventSummaries(state.range(0) != 0);
    const std::string source = bench::kOneYearFixturePrimarySource;
    const std::int64_t nowMs = insight_calendar::millisecondsOf(CardBenchDatabase::now());
    DatabaseInsightSnapshotReads reads(*db.manager);
    InsightFeatureSnapshotBuilder builder(reads);
    InsightAggregateEngine aggregates(*db.manager, [] { return CardBenchDatabase::now(); });
    for (auto _ : state) {
        state.PauseTiming();
        InsightEvalState previous;
        previous.inputSourceId = source;
        previous.lastEvalMs = previous.updatedAtMs = nowMs - kCardBenchDayMs;
        previous.lastSuccessMs = nowMs - kCardBenchDayMs;
        insight_state_queries::saveInsightEvalState(*db.manager, previous);
        InsightUnlockScheduler::Dependencies deps;
        deps.db = db.manager;
        deps.nowProvider = [] { return CardBenchDatabase::now(); };
        deps.runAggregates = [&aggregates](const std::string& s, std::optional<std::int64_t> since) {
            aggregates.run(s, since);
        };
        deps.unlockEngine = std::make_shared<InsightUnlockEngine>(
            db.manager, [&builder](const std::string& s, auto now) { return builder.build(s, now); },
            builtInInsightDefinitionProvider);
        deps.materializer = std::make_shared<InsightCardMaterializer>(db.manager, builtInInsightDefinitionProvider);
        auto scheduler = InsightUnlockScheduler::create(std::move(deps));
        state.ResumeTiming();
        scheduler->evaluateIfDue(source, InsightUnlockScheduler::TriggerReason::deltaThreshold, false);
    }
    state.SetLabel("cadence gate is 5 min");
}

// The unlock engine alone: a cold snapshot and one evaluation, then one with
// the snapshot cached.
void engineEvaluation(benchmark::State& state) {
    CardBenchDatabase db;
    const std::string source = bench::kOneYearFixturePrimarySource;
    DatabaseInsightSnapshotReads reads(*db.manager);
    InsightFeatureSnapshotBuilder builder(reads);
    const bool cached = state.range(0) != 0;
    InsightUnlockEngine warm(
        db.manager, [&builder](const std::string& s, auto now) { return builder.build(s, now); },
        builtInInsightDefinitionProvider);
    warm.evaluate(source, CardBenchDatabase::now(), 3, true);
    for (auto _ : state) {
        if (cached) {
            benchmark::DoNotOptimize(warm.evaluate(source, CardBenchDatabase::now(), 3, true));
        } else {
            InsightUnlockEngine cold(
                db.manager, [&builder](const std::string& s, auto now) { return builder.build(s, now); },
                builtInInsightDefinitionProvider);
            benchmark::DoNotOptimize(cold.evaluate(source, CardBenchDatabase::now(), 3, true));
        }
    }
}

// The pieces of one incremental evaluation, each alone, in milliseconds.
void incrementalEvaluationSteps(benchmark::State& state) {
    CardBenchDatabase db;
    db.useWordEventSummaries(state.range(0) != 0);
    const std::string source = bench::kOneYearFixturePrimarySource;
    const auto now = CardBenchDatabase::now();
    const std::int64_t nowMs = insight_calendar::millisecondsOf(now);
    DatabaseInsightSnapshotReads reads(*db.manager);
    InsightFeatureSnapshotBuilder builder(reads);
    InsightAggregateEngine aggregates(*db.manager, [] { return CardBenchDatabase::now(); });
    const auto time = [&](const char* name, auto&& step) {
        const auto began = std::chrono::steady_clock::now();
        step();
        state.counters[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    };
    for (auto _ : state) {
        time("row_counts", [&] {
            benchmark::DoNotOptimize(db.manager->scheduledRead(
                "insight_cards.incremental_evaluation_steps",
                [&](Connection& c) { return insight_aggregate_queries::fetchInsightRowCounts(c, source); }));
        });
        time("aggregates_day", [&] { aggregates.run(source, nowMs - kCardBenchDayMs); });
        time("snapshot_build", [&] { benchmark::DoNotOptimize(builder.build(source, now)); });
        InsightUnlockEngine engine(
            db.manager, [&builder](const std::string& s, auto at) { return builder.build(s, at); },
            builtInInsightDefinitionProvider);
        engine.snapshot(source, now);
        InsightUnlockEngineResult result;
        time("evaluate_cached", [&] { result = engine.evaluate(source, now, 3, false); });
        time("materialize", [&] {
            InsightCardMaterializer(db.manager, builtInInsightDefinitionProvider)
                .materialize(source, result.ranked, result.snapshot.daySeed, now, 3, 21600000);
        });
    }
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::incrementalEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(tarnwick::incrementalEvaluationSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(tarnwick::engineEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
