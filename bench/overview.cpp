// The overview projection on a year of typing (the bulk fixture, made on first
// use): a full rebuild, a refresh after one day changed, the load and decode
// of the stored snapshot, and the re-projection of one past day inside a
// write. The rebuild and the refresh report the longest wait of a probe that
// writes all along, as capture's words would; the same refresh read inside its
// write transaction shows what that wait is when the reads hold the writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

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

// Empty write transactions one after another on a thread of its own while it
// lives: the longest of them is how long a word would have waited.
class WriterProbe {
public:
    explicit WriterProbe(DatabaseManager& db)
        : thread_([this, &db] {
              while (!stop_) {
                  const auto began = std::chrono::steady_clock::now();
                  db.requireWriter()->write([](Connection& c) { c.execute("SELECT 1"); });
                  const double ms =
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
                  longestMs_ = std::max(longestMs_.load(), ms);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~WriterProbe() { stop(); }
    double stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return longestMs_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> longestMs_{0};
    std::thread thread_;
};

// Argument 1: the reads inside the write transaction.
void rebuild(benchmark::State& state) {
    bench::BulkFixtureDatabase db("overview", kOverviewBenchDays);
    auto engine = engineOn(db);
    const bool inOneTransaction = state.range(0) == 1;
    std::size_t days = 0;
    double longestWaitMs = 0;
    for (auto _ : state) {
        WriterProbe probe(*db.manager);
        days = (inOneTransaction ? db.manager->requireWriter()->write([&](Connection& c) {
            return engine.refreshInTransaction(c, kSource, overviewBenchNow(), true);
        })
                                 : engine.rebuild(kSource, overviewBenchNow()))
                   .changedDays.size();
        longestWaitMs = std::max(longestWaitMs, probe.stop());
    }
    state.counters["days"] = double(days);
    state.counters["longest_writer_wait_ms"] = longestWaitMs;
}

// One day's typing changed: its watermark moves, so the refresh rewrites it
// and recomputes the four ranges from the stored rows. Argument 1: the reads
// inside the write transaction.
void refreshOneChangedDay(benchmark::State& state) {
    bench::BulkFixtureDatabase db("overview", kOverviewBenchDays);
    auto engine = engineOn(db);
    const bool inOneTransaction = state.range(0) == 1;
    engine.refresh(kSource, overviewBenchNow());
    double longestWaitMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.manager->requireWriter()->write([](Connection& c) {
            c.execute("UPDATE overview_projection_meta SET last_word_event_id = "
                      "(SELECT MIN(id) FROM word_events WHERE timestamp >= " +
                      std::to_string(overviewBenchNow() - 43'200'000LL) + ") - 1");
        });
        WriterProbe probe(*db.manager);
        state.ResumeTiming();
        if (inOneTransaction) {
            benchmark::DoNotOptimize(db.manager->requireWriter()->write([&](Connection& c) {
                return engine.refreshInTransaction(c, kSource, overviewBenchNow(), false);
            }));
        } else {
            benchmark::DoNotOptimize(engine.refresh(kSource, overviewBenchNow()));
        }
        state.PauseTiming();
        longestWaitMs = std::max(longestWaitMs, probe.stop());
        state.ResumeTiming();
    }
    state.counters["longest_writer_wait_ms"] = longestWaitMs;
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

BENCHMARK(rebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(refreshOneChangedDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(loadStoredSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(reprojectOneDay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
