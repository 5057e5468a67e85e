// The overview store on one and five years of typing (the bulk fixture, made
// on first use; "now" the midnight after its last day): launch to the first published snapshot, one refresh on each
// path (aggregation for a database change, the projection, the canonical
// build of every range), the lightweight build, and the main thread's share
// of a publish, which has to stay far below a 16 ms frame; and the canonical
// build alone, with and without the time-lost reads, and the fill of the
// time lost's summaries. Loads run on the calling thread here; the
// main-thread time is the time spent draining the main thread's queue.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "app/ApplicationQueries.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "overview/OverviewAggregationEngine.hpp"
#include "overview/OverviewCanonicalBuild.hpp"
#include "overview/OverviewStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {
namespace {

using Reason = OverviewStore::RefreshReason;

class MemoryCheckpoint final : public OverviewAggregationStateStore {
public:
    std::optional<OverviewAggregationPersistedState> load() override { return state_; }
    void save(const OverviewAggregationPersistedState& state) override { state_ = state; }
    void clear() override { state_.reset(); }

private:
    std::optional<OverviewAggregationPersistedState> state_;
};

// A store over the fixture whose background work waits in a list until `settle`.
struct BenchStore {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    PerformanceOptimizationSession session;
    PerformanceFeatureFlagsSnapshot flags;
    OverviewStore::Clock::time_point now;
    double mainThreadMs = 0;  // time spent running main-thread work
    int mainThreadTurns = 0;
    std::shared_ptr<OverviewStore> store;

    BenchStore(bench::BulkFixtureDatabase& db, int days) {
        flags.overviewIncrementalEnabled = true;
        const auto nowMs = bench::bulkFixtureEndMs(days);
        now = OverviewStore::Clock::time_point(std::chrono::milliseconds(nowMs));
        OverviewStore::Dependencies deps;
        deps.db = db.manager;
        deps.mainThread = &main;
        deps.optimizationSession = &session;
        deps.featureFlagsProvider = [this] { return flags; };
        deps.currentLayoutID = [] { return std::string(bench::kOneYearFixturePrimarySource); };
        deps.now = [this] { return now; };
        deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
        deps.runInBackground = [this](TaskPriority, std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.writeSetting = [](const std::string&, const std::string&) {};
        const auto source = std::string(bench::kOneYearFixturePrimarySource);
        deps.aggregationEngine = std::make_shared<OverviewAggregationEngine>(
            std::make_shared<MemoryCheckpoint>(),
            [&db, source, nowMs] { return OverviewStore::loadCanonicalSnapshot(*db.manager, source, nowMs); },
            [&db, source, nowMs, history = std::make_shared<OverviewCanonicalBuild::TodayHistory>()](
                const std::set<OverviewTimeRange>& ranges) {
                return OverviewCanonicalBuild::loadRanges(*db.manager, source, nowMs, ranges, history.get());
            });
        store = OverviewStore::create(std::move(deps));
    }

    void settle() {
        for (int round = 0; round < 500; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            const int ran = main.drain();
            mainThreadMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            mainThreadTurns += ran;
            if (jobs.empty()) return;
            auto batch = std::exchange(jobs, {});
            for (auto& job : batch) job();
        }
    }
};

void launchToFirstSnapshot(benchmark::State& state) {
    const int days = int(state.range(0));
    bench::BulkFixtureDatabase db("overview", days);
    for (auto _ : state) {
        BenchStore s(db, days);
        s.store->start();
        s.settle();
        benchmark::DoNotOptimize(s.store->snapshot());
    }
}

// One refresh of `reason` on the path the flags choose; reports the main
// thread's time per publish beside the wall time.
void refreshOn(benchmark::State& state, Reason reason, bool optimized) {
    const int days = int(state.range(0));
    bench::BulkFixtureDatabase db("overview", days);
    BenchStore s(db, days);
    s.store->start();
    s.settle();
    s.flags.overviewIncrementalEnabled = optimized;
    s.mainThreadMs = 0;
    int runs = 0;
    for (auto _ : state) {
        s.now += std::chrono::seconds(10);  // past every spacing
        s.store->requestRefresh(reason, std::nullopt);
        s.settle();
        ++runs;
    }
    state.counters["main_thread_ms_per_refresh"] = s.mainThreadMs / std::max(runs, 1);
}

// The quick build from the daily statistics, as the start-up fallback runs it.
void lightweightBuild(benchmark::State& state) {
    const int days = int(state.range(0));
    bench::BulkFixtureDatabase db("overview", days);
    const auto nowMs = bench::bulkFixtureEndMs(days);
    const std::string source(bench::kOneYearFixturePrimarySource);
    double words = 0;
    for (auto _ : state) {
        const auto snapshot = OverviewStore::loadLightweightSnapshot(*db.manager, source, nowMs);
        words = snapshot.byRange.at(OverviewTimeRange::allTime).words;
    }
    state.counters["all_time_words"] = words;
}

// The canonical build alone, as a foreground refresh runs it; the second
// argument 1 measures the time lost too, as the program installs it; the
// third 1 reads the overview's narrow copy of the words, 0 the words; the
// fourth 1 reads the time lost from its hourly sums, 0 from the timing summary.
void canonicalBuild(benchmark::State& state) {
    const int days = int(state.range(0));
    bench::BulkFixtureDatabase db("overview", days);
    db.useOverviewWords(state.range(2) == 1);
    db.useCorrectionTimeSummaries(state.range(3) == 1);
    const auto nowMs = bench::bulkFixtureEndMs(days);
    const std::string source(bench::kOneYearFixturePrimarySource);
    if (state.range(1)) installApplicationQueries();
    ScopedDatabaseQueryIntent intent(DatabaseQueryIntent::foreground);
    double words = 0;
    for (auto _ : state) {
        const auto snapshot = OverviewStore::loadCanonicalSnapshot(*db.manager, source, nowMs);
        words = snapshot.byRange.at(OverviewTimeRange::allTime).words;
    }
    overview_source_queries::setCorrectionCostProvider(nullptr);
    state.counters["all_time_words"] = words;
}

// The time lost's summaries filled again from the start as the start-up job
// fills them (2,000 ids a batch, writes of about 50 ms): the whole fill and
// its longest write, which capture's words would wait behind.
void correctionTimeFill(benchmark::State& state) {
    const int days = int(state.range(0));
    bench::BulkFixtureDatabase db("overview", days);
    BackgroundFillRun run;
    for (auto _ : state) {
        state.PauseTiming();
        db.manager->requireWriter()->write([](Connection& c) {
            c.execute("DELETE FROM correction_time_hours; DELETE FROM correction_time_corrected_words;"
                      "UPDATE correction_time_fill SET filled_through_id = 0,"
                      " fill_ceiling_id = (SELECT COALESCE(MAX(id), 0) FROM word_events);");
            c.run("DELETE FROM settings WHERE key = ?", std::string(correction_time_summaries::kReadyKey));
        });
        state.ResumeTiming();
        run = correction_time_summaries::runFill(*db.manager);
    }
    state.counters["writes"] = double(run.writes);
    state.counters["longest_write_ms"] = run.longestWriteMs;
}

void aggregationForADatabaseChange(benchmark::State& state) { refreshOn(state, Reason::dbChange, true); }
void projection(benchmark::State& state) { refreshOn(state, Reason::manual, true); }
void canonicalAllRanges(benchmark::State& state) { refreshOn(state, Reason::manual, false); }

BENCHMARK(launchToFirstSnapshot)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(aggregationForADatabaseChange)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond);
BENCHMARK(projection)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond);
BENCHMARK(lightweightBuild)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond);
BENCHMARK(canonicalAllRanges)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(correctionTimeFill)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(canonicalBuild)
    ->Args({365, 0, 0, 1})
    ->Args({365, 0, 1, 1})
    ->Args({365, 1, 0, 1})
    ->Args({365, 1, 1, 0})
    ->Args({365, 1, 1, 1})
    ->Args({1825, 0, 1, 1})
    ->Args({1825, 1, 1, 0})
    ->Args({1825, 1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace tarnwick
