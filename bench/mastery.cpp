// The mastery recomputation on a year of typing (the bulk fixture, made on
// first use), at the fixture's last day: its wall time, and how long a small
// write — what the capture persistence queue does for each word — waits for
// the writer meanwhile. The run commits like the program's own: the fixture
// keeps the mastery columns it writes, and holds only the last 30 days' daily
// rows, as the recompute leaves them (a first run settles the rest).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "diagnosis/DiagnosisEngine.hpp"
#include "learner/MasteryEngine.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

constexpr int kMasteryBenchDays = 365;
// Noon of the fixture's last day.
constexpr std::int64_t kMasteryBenchNowMs =
    bench::kOneYearFixtureStartMs + (kMasteryBenchDays - 1) * 86'400'000LL + 43'200'000LL;

void recompute(benchmark::State& state) {
    bench::BulkFixtureDatabase db("mastery", kMasteryBenchDays);
    const MasteryEngine engine;
    engine.recompute(*db.manager, kMasteryBenchNowMs);  // the one-off settling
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

// A run while a fast cross-hand pair whose errors are mostly not
// transpositions stays unclassified, as such pairs do for most practised
// typists: every run needs the rollover evidence. On a copy of the start-up
// benchmark's recent fixture of `range(0)` days (made by tarnwick_bench_startup
// --benchmark_filter=makeRecentFixture), at the real clock. `first_run_ms` is
// the run that reads every page of word ids and stores it; the runs timed
// read the stored pages; `whole_scan_ms` is the scan of every word with an
// error that each such run made before the pages were kept;
// `no_evidence_run_ms` a run with no pair to classify, which reads none.
// Figures (Release build, load under 2, three timed runs): one year, a run
// 18.5 ms with the stored pages (a scan of every word with an error 1,248 ms,
// which each such run made before), the first run 1,598 ms, a run with no
// pair to classify 12 ms; five years 35.8 ms (6,133 ms), 6,717 ms, 11 ms.
void recomputeWithRolloverEvidence(benchmark::State& state) {
    namespace fs = std::filesystem;
    const auto days = static_cast<int>(state.range(0));
    const auto source = bench::bulkFixturePath(days).parent_path() / ("recent-" + std::to_string(days) + "d.sqlite");
    if (!fs::exists(source)) {
        state.SkipWithError("no recent fixture: run tarnwick_bench_startup --benchmark_filter=makeRecentFixture");
        return;
    }
    const auto copy = fs::temp_directory_path() / ("tarnwick-bench-rollover-" + std::to_string(::getpid()) + ".sqlite");
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    {
        bench::BulkFixtureDatabase db("mastery-rollover", copy);
        const MasteryEngine engine;
        const auto write = [&](const std::string& sql) {
            db.manager->requireWriter()->write([&](Connection& c) { c.execute(sql); });
        };
        const auto keepUnclassified = [&] {
            write("UPDATE letter_transitions SET total_count = 400000, error_count = 100000, "
                  "pathology_class = 'unclassified', pathology_severity = 0 WHERE from_char = 't' AND to_char = 'h'");
        };
        engine.recompute(*db.manager, currentTimeMs());  // the one-off pruning and classification
        write("DELETE FROM rollover_evidence_pages; DELETE FROM rollover_evidence_page_totals");
        keepUnclassified();
        const auto timed = [](auto&& run) {
            const auto start = std::chrono::steady_clock::now();
            run();
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        state.counters["first_run_ms"] = timed([&] { engine.recompute(*db.manager, currentTimeMs()); });
        for (auto _ : state) {
            state.PauseTiming();
            keepUnclassified();
            state.ResumeTiming();
            engine.recompute(*db.manager, currentTimeMs());
        }
        state.counters["whole_scan_ms"] = timed([&] {
            db.manager->requireReader()->read([](Connection& c) { return DiagnosisEngine::loadRolloverEvidence(c); });
        });
        write("UPDATE letter_transitions SET pathology_class = 'sfb' WHERE pathology_class = 'unclassified'");
        state.counters["no_evidence_run_ms"] = timed([&] { engine.recompute(*db.manager, currentTimeMs()); });
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy.string() + suffix);
}

BENCHMARK(recompute)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writerHold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(classificationSweep)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(recomputeWithRolloverEvidence)->Arg(365)->Arg(1825)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarnwick
