// The mastery recomputation on a year of typing (the bulk fixture, made on
// first use), at the fixture's last day: its wall time, and how long a small
// write — what the capture persistence queue does for each word — waits for
// the writer meanwhile. The run commits like the program's own: the fixture
// keeps the mastery columns it writes, and its daily key-pair rows older than
// 30 days are pruned by the first run (steady state from then on).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "diagnosis/DiagnosisEngine.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"

namespace tarnwick {
namespace {

constexpr int kMasteryBenchDays = 365;
// Noon of the fixture's last day.
constexpr std::int64_t kMasteryBenchNowMs =
    bench::kOneYearFixtureStartMs + (kMasteryBenchDays - 1) * 86'400'000LL + 43'200'000LL;

void recompute(benchmark::State& state) {
    bench::BulkFixtureDatabase db("mastery", kMasteryBenchDays);
    const MasteryEngine engine;
    engine.recompute(*db.manager, kMasteryBenchNowMs);  // the one-off pruning
    for (auto _ : state) engine.recompute(*db.manager, kMasteryBenchNowMs);
    state.counters["transitions"] = static_cast<double>(db.manager->requireReader()->read([](Connection& c) {
        return c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM letter_transitions").value_or(0);
    }));
    state.counters["keys"] = static_cast<double>(db.manager->requireReader()->read([](Connection& c) {
        return c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM key_stats_v2").value_or(0);
    }));
}

// The longest wait of a one-row write issued every 5 ms during a run: how
// long the persistence queue's words stay queued behind the recomputation.
void writerHold(benchmark::State& state) {
    bench::BulkFixtureDatabase db("mastery-hold", kMasteryBenchDays);
    const MasteryEngine engine;
    engine.recompute(*db.manager, kMasteryBenchNowMs);
    double longestMs = 0;
    for (auto _ : state) {
        std::atomic<bool> running{true};
        double longest = 0;
        std::thread writer([&] {
            while (running.load()) {
                const auto start = std::chrono::steady_clock::now();
                db.manager->requireWriter()->write([](Connection& c) {
                    c.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('bench_writer_probe', '1')");
                });
                const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;
                longest = std::max(longest, waited.count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.recompute(*db.manager, kMasteryBenchNowMs);
        running = false;
        writer.join();
        longestMs = std::max(longestMs, longest);
    }
    state.counters["longest_write_wait_ms"] = longestMs;
}

// The key-pair classification sweep that opens each run, alone (rolled back).
void classificationSweep(benchmark::State& state) {
    bench::BulkFixtureDatabase db("mastery-sweep", kMasteryBenchDays);
    const MasteryEngine engine;
    engine.recompute(*db.manager, kMasteryBenchNowMs);
    for (auto _ : state) {
        try {
            db.manager->requireWriter()->write([](Connection& c) {
                DiagnosisEngine::classifyTransitions(c, kMasteryBenchNowMs);
                DiagnosisEngine::classifyShiftedKeys(c);
                throw std::runtime_error("roll back");
            });
        } catch (const std::runtime_error&) {
        }
    }
}

BENCHMARK(recompute)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writerHold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(classificationSweep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarnwick
