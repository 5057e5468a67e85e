// The overview projection on one and five years of typing (the bulk fixture,
// made on first use; "now" the midnight after its last day; the overview's
// copy of the words filled and the time lost installed, as the program runs
// them): a full rebuild, a refresh after one day changed, the load and
// decode of the stored snapshot, and the re-projection of one past day inside
// a write. The first argument is the days; the last, where there is one, 1
// reads the time lost from its hourly sums, 0 from the timing summary. The
// rebuild and the refresh report the longest wait of a probe that writes all
// along, as capture's words would; the same refresh read inside its write
// transaction shows what that wait is when the reads hold the writer.
//
// Figures (Release build, one year, the end-to-end tests running beside):
// refreshOneChangedDay/365/0/1 34 ms and rebuild/365/0/1 465 ms with the
// Week's and the Month's word accuracy and their previous periods' added up
// from closed days kept between refreshes; 149 ms and 791 ms when each window
// read its words.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "app/ApplicationQueries.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "overview/OverviewProjectionEngine.hpp"

namespace tarnwick {
namespace {

const std::string kSource = bench::kOneYearFixturePrimarySource;

// The fixture of `days` days as the program reads it; `hourSums` as above.
struct OverviewBenchDatabase {
    OverviewBenchDatabase(int days, bool hourSums) : days(days), db("overview", days) {
        db.useOverviewWords(true);
        db.useCorrectionTimeSummaries(hourSums);
        installApplicationQueries();
    }
    ~OverviewBenchDatabase() { overview_source_queries::setCorrectionCostProvider(nullptr); }
    std::int64_t now() const { return bench::bulkFixtureEndMs(days); }
    OverviewProjectionEngine engine() const {
        return OverviewProjectionEngine({db.manager, [ms = now()] { return ms; }, {}});
    }

    int days;
    bench::BulkFixtureDatabase db;
};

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

// Argument 2: 1 the reads inside the write transaction.
void rebuild(benchmark::State& state) {
    OverviewBenchDatabase fixture(int(state.range(0)), state.range(2) == 1);
    auto& db = fixture.db;
    auto engine = fixture.engine();
    const bool inOneTransaction = state.range(1) == 1;
    std::size_t days = 0;
    double longestWaitMs = 0;
    for (auto _ : state) {
        WriterProbe probe(*db.manager);
        days = (inOneTransaction ? db.manager->requireWriter()->write([&](Connection& c) {
            return engine.refreshInTransaction(c, kSource, fixture.now(), true);
        })
                                 : engine.rebuild(kSource, fixture.now()))
                   .changedDays.size();
        longestWaitMs = std::max(longestWaitMs, probe.stop());
    }
    state.counters["days"] = double(days);
    state.counters["longest_writer_wait_ms"] = longestWaitMs;
}

// One day's typing changed: its watermark moves, so the refresh rewrites it
// and recomputes the four ranges from the stored rows. Argument 2: 1 the
// reads inside the write transaction.
void refreshOneChangedDay(benchmark::State& state) {
    OverviewBenchDatabase fixture(int(state.range(0)), state.range(2) == 1);
    auto& db = fixture.db;
    auto engine = fixture.engine();
    const bool inOneTransaction = state.range(1) == 1;
    engine.refresh(kSource, fixture.now());
    double longestWaitMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.manager->requireWriter()->write([&](Connection& c) {
            c.execute("UPDATE overview_projection_meta SET last_word_event_id = "
                      "(SELECT MIN(id) FROM word_events WHERE timestamp >= " +
                      std::to_string(fixture.now() - 43'200'000LL) + ") - 1");
        });
        WriterProbe probe(*db.manager);
        state.ResumeTiming();
        if (inOneTransaction) {
            benchmark::DoNotOptimize(db.manager->requireWriter()->write([&](Connection& c) {
                return engine.refreshInTransaction(c, kSource, fixture.now(), false);
            }));
        } else {
            benchmark::DoNotOptimize(engine.refresh(kSource, fixture.now()));
        }
        state.PauseTiming();
        longestWaitMs = std::max(longestWaitMs, probe.stop());
        state.ResumeTiming();
    }
    state.counters["longest_writer_wait_ms"] = longestWaitMs;
}

void loadStoredSnapshot(benchmark::State& state) {
    OverviewBenchDatabase fixture(int(state.range(0)), true);
    auto engine = fixture.engine();
    engine.refresh(kSource, fixture.now());
    for (auto _ : state) benchmark::DoNotOptimize(engine.loadSnapshot(kSource));
}

void reprojectOneDay(benchmark::State& state) {
    OverviewBenchDatabase fixture(int(state.range(0)), state.range(1) == 1);
    auto engine = fixture.engine();
    engine.refresh(kSource, fixture.now());
    for (auto _ : state) {
        fixture.db.manager->requireWriter()->write(
            [](Connection& c) { overview_projection_queries::reprojectOverviewDays(c, {"2025-06-15"}); });
    }
}

BENCHMARK(rebuild)
    ->Args({365, 0, 0})
    ->Args({365, 0, 1})
    ->Args({365, 1, 1})
    ->Args({1825, 0, 0})
    ->Args({1825, 0, 1})
    ->Args({1825, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(refreshOneChangedDay)
    ->Args({365, 0, 0})
    ->Args({365, 0, 1})
    ->Args({365, 1, 1})
    ->Args({1825, 0, 0})
    ->Args({1825, 0, 1})
    ->Args({1825, 1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(loadStoredSnapshot)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond);
BENCHMARK(reprojectOneDay)
    ->Args({365, 0})
    ->Args({365, 1})
    ->Args({1825, 0})
    ->Args({1825, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
