// The overview projection on a year of typing (the bulk fixture, made on first
// use): a full rebuild, a refresh after one day changed (the writer is held
// for the whole of it), the load and decode of the stored snapshot, and the
// re-projection of one past day inside a write.
#include <benchmark/benchmark.h>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "dashboard/OverviewProjectionEngine.hpp"

namespace tarnwick {
namespace {

constexpr int kOverviewBenchDays = 365;
const std::string kSource = bench::kOneYearFixturePrimarySource;

// Noon of the fixture's last day.
std::int64_t overviewBenchNow() {
    return bench::kOneYearFixtureStartMs + (kOverviewBenchDays - 1) * 86'400'000LL + 43'200'000LL;
}

OverviewProjectionEngine engineOn(bench::BulkFixtureDatabase& db) {
    return OverviewProjectionEngine({db.manager, [] { return overviewBenchNow(); }, {}});
}

void rebuild(benchmark::State& state) {
    bench::BulkFixtureDatabase db("overview", kOverviewBenchDays);
    auto engine = engineOn(db);
    std::size_t days = 0;
    for (auto _ : state) days = engine.rebuild(kSource, overviewBenchNow()).changedDays.size();
    state.counters["days"] = double(days);
}

// One day's typing changed: its watermark moves, so the refresh rewrites it
// and recomputes the four ranges from the stored rows.
void refreshOneChangedDay(benchmark::State& state) {
    bench::BulkFixtureDatabase db("overview", kOverviewBenchDays);
    auto engine = engineOn(db);
    engine.refresh(kSource, overviewBenchNow());
    for (auto _ : state) {
        state.PauseTiming();
        db.manager->requireWriter()->write([](Connection& c) {
            c.execute("UPDATE overview_projection_meta SET last_word_event_id = "
                      "(SELECT MIN(id) FROM word_events WHERE timestamp >= " +
                      std::to_string(overviewBenchNow() - 43'200'000LL) + ") - 1");
        });
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.refresh(kSource, overviewBenchNow()));
    }
}

void loadStoredSnapshot(benchmark::State& state) {
    bench::BulkFixtureDatabase db("overview", kOverviewBenchDays);
    auto engine = engineOn(db);
    engine.refresh(kSource, overviewBenchNow());
    for (auto _ : state) benchmark::DoNotOptimize(engine.loadSnapshot(kSource));
}

void reprojectOneDay(benchmark::State& state) {
    bench::BulkFixtureDatabase db("overview", kOverviewBenchDays);
    auto engine = engineOn(db);
    engine.refresh(kSource, overviewBenchNow());
    for (auto _ : state) {
        db.manager->requireWriter()->write(
            [](Connection& c) { DatabaseManager::reprojectOverviewDays(c, {"2025-06-15"}); });
    }
}

BENCHMARK(rebuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshOneChangedDay)->Unit(benchmark::kMillisecond);
BENCHMARK(loadStoredSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(reprojectOneDay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
