// The Training tab's loads and the curriculum planning behind them, over a
// year of typing (the bulk fixture of 365 days). The store reports a refresh
// of 350 ms or more as slow. The loaders read the wall clock, so on a
// fixture that ended long ago the 14-day windows are empty. The loads write
// (sessions, schedules), so they run on a copy of the fixture.
//   FullLoader          one whole snapshot (argument 0: the open session is reused;
//                       1: every run plans a new session first)
//   FastLoader          the open session's targets alone
//   CurrentSession      the planner's `currentSession` planning and storing a session
#include <benchmark/benchmark.h>

#include <filesystem>

#include "BulkFixtureDatabase.hpp"
#include "curriculum/CurriculumPlanner.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "training/TrainingSnapshotLoader.hpp"

namespace tarnwick {
namespace {

constexpr int kFixtureDays = 365;

// What the loaders post to the main thread is run between iterations.
ManualMainThreadExecutor& mainThread() {
    static ManualMainThreadExecutor executor;
    return executor;
}

// A copy of the year's bulk fixture of this benchmark's own, made once: the
// loads plan and store curriculum sessions, and the shared fixture stays as made.
std::filesystem::path trainingFixture() {
    namespace fs = std::filesystem;
    const auto source = bench::ensureBulkFixture(bench::bulkFixturePath(kFixtureDays), kFixtureDays);
    const auto path = source.parent_path() / (source.stem().string() + "-training.sqlite");
    if (!fs::exists(path)) {
        const auto partial = fs::path(path.string() + ".partial");
        fs::copy_file(source, partial, fs::copy_options::overwrite_existing);
        fs::rename(partial, path);
    }
    return path;
}

bench::BulkFixtureDatabase& database() {
    MainThreadExecutor::install(&mainThread());
    static bench::BulkFixtureDatabase db("training", trainingFixture());
    return db;
}

TrainingStore::LoadContext context() {
    TrainingStore::LoadContext context;
    context.layoutID = bench::kOneYearFixturePrimarySource;
    context.todayKey = "2025-12-31";
    return context;
}

// Closes every open curriculum session, so the next call plans one.
void closeOpenSessions(DatabaseManager& manager) {
    manager.requireWriter()->write([](Connection& db) {
        db.run("UPDATE curriculum_sessions SET completed_at_ms = created_at_ms WHERE completed_at_ms IS NULL");
    });
}

void FullLoader(benchmark::State& state) {
    auto& db = database();
    const bool plans = state.range(0) != 0;
    const auto load = context();
    for (auto _ : state) {
        if (plans) {
            state.PauseTiming();
            closeOpenSessions(*db.manager);
            state.ResumeTiming();
        }
        auto snapshot = loadTrainingSnapshot(db.manager.get(), load, {});
        benchmark::DoNotOptimize(snapshot);
        state.counters["targets"] = double(snapshot.targets.size());
        state.counters["watchlist"] = double(snapshot.watchlist.size());
        mainThread().drain();
    }
}

void FastLoader(benchmark::State& state) {
    auto& db = database();
    const auto load = context();
    // A session to read: planned once, outside the timing.
    benchmark::DoNotOptimize(loadTrainingSnapshot(db.manager.get(), load, {}));
    for (auto _ : state) {
        auto snapshot = loadOpenSessionTrainingSnapshot(db.manager.get(), load, {});
        benchmark::DoNotOptimize(snapshot);
        state.counters["targets"] = snapshot ? double(snapshot->targets.size()) : 0.0;
        mainThread().drain();
    }
}

void CurrentSession(benchmark::State& state) {
    auto& db = database();
    for (auto _ : state) {
        state.PauseTiming();
        closeOpenSessions(*db.manager);
        CurriculumPlanner planner(CurriculumPlanner::standard(db.manager.get(), bench::kOneYearFixturePrimarySource));
        state.ResumeTiming();
        auto steps = planner.currentSession(std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(steps);
        state.counters["steps"] = double(steps.size());
        mainThread().drain();
    }
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::FullLoader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(tarnwick::FastLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(tarnwick::CurrentSession)->Unit(benchmark::kMillisecond);
