// The word event summaries' fill on a year of typing (the bulk fixture of 365
// days), as after the upgrade that adds them: the summaries emptied, then the
// background job from the first word to the last. Reports the job's whole
// time, its longest hold of the writer (capture's words wait at most that
// long) and its number of writes.
#include <benchmark/benchmark.h>

#include "BulkFixtureDatabase.hpp"
#include "models/WordEventSummaries.hpp"

namespace tarnwick {
namespace {

void SummaryFill(benchmark::State& state) {
    bench::BulkFixtureDatabase db("summaries", 365);
    for (auto _ : state) {
        state.PauseTiming();
        db.manager->requireWriter()->write([](Connection& c) {
            c.execute("DELETE FROM word_event_source_counts; DELETE FROM word_event_hourly_words;"
                      "UPDATE word_event_summary_fill SET filled_through_id = 0,"
                      " fill_ceiling_id = (SELECT MAX(id) FROM word_events);");
            c.run("DELETE FROM settings WHERE key = ?", std::string(word_event_summaries::kReadyKey));
        });
        state.ResumeTiming();
        const auto fill = word_event_summaries::runFill(*db.manager);
        state.counters["finished"] = fill.finished ? 1 : 0;
        state.counters["total_ms"] = fill.totalMs;
        state.counters["longest_write_ms"] = fill.longestWriteMs;
        state.counters["writes"] = double(fill.writes);
    }
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::SummaryFill)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
