// The classification sweep's candidate search on the bulk fixtures: the one
// read it once was (ORDER BY timestamp LIMIT 500 over the whole history), the
// windows of event ids it read next (each sized to ~100 ms; the longest and
// the total), and the read of its partial index it makes now, with the
// one-time build of that index (in a transaction rolled back, so the fixture
// stays as it was). The fixtures are found in fixtures/ beside the program or
// in TARNWICK_BENCH_FIXTURE_DIR (bulk-v4-365d.sqlite, bulk-v4-1825d.sqlite).
//
// Figures (one year, 2.0 M words of which 75 k unstamped corrected words, on
// a machine at load ~10): index build 1.7 s once; the indexed read of the 500
// oldest 10 ms, against 0.9-1.9 s for all windows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "OneYearFixture.hpp"
#include "models/DatabaseOpenSteps.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kWholeHistoryRead =
    "SELECT id, timestamp, COALESCE(input_source_id, '') AS input_source_id, first_attempt, final_word,\n"
    "  attempt_id, classification_retry_count\nFROM word_events\n"
    "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL\n"
    "  AND attempt_id IS NOT NULL AND classification_quarantined_at_ms IS NULL\n"
    "  AND classification_retry_count < 3\nORDER BY timestamp ASC, id ASC\nLIMIT 500";
constexpr const char* kIndexedRead =
    "SELECT id, timestamp, COALESCE(input_source_id, '') AS input_source_id, first_attempt, final_word,\n"
    "  attempt_id, classification_retry_count\n"
    "FROM word_events INDEXED BY idx_word_events_unclassified_corrected\n"
    "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL\n"
    "  AND attempt_id IS NOT NULL AND classification_quarantined_at_ms IS NULL\n"
    "  AND classification_retry_count < 3\n"
    "  AND timestamp IS NOT NULL AND first_attempt IS NOT NULL AND final_word IS NOT NULL AND attempt_id <> ''\n"
    "ORDER BY timestamp ASC, id ASC\nLIMIT 500";
constexpr const char* kWindowRead =
    "SELECT id, timestamp, COALESCE(input_source_id, '') AS input_source_id, first_attempt, final_word,\n"
    "  attempt_id, classification_retry_count\nFROM word_events\n"
    "WHERE was_corrected = 1 AND id > ?1 AND id <= ?2\n"
    "  AND event_source = 'passive' AND classified_at_ms IS NULL\n"
    "  AND attempt_id IS NOT NULL AND classification_quarantined_at_ms IS NULL\n"
    "  AND classification_retry_count < ?3";

fs::path fixture(int days) {
    const char* folder = std::getenv("TARNWICK_BENCH_FIXTURE_DIR");
    const fs::path base = folder ? fs::path(folder) : bench::defaultOneYearFixturePath().parent_path();
    return base / bench::bulkFixtureFileName(days);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_SweepCandidateSearch(benchmark::State& state) {
    const auto path = fixture(static_cast<int>(state.range(0)));
    if (!fs::exists(path)) {
        state.SkipWithError(("no fixture at " + path.string()).c_str());
        return;
    }
    Connection db(path.string(), Connection::OpenMode::readWrite);
    database_open::applyCipherKey(db, bench::kBulkFixtureKeyText);
    for (auto _ : state) {
        auto start = Clock::now();
        {
            db.execute("BEGIN");
            auto whole = db.prepare(kWholeHistoryRead);
            while (whole.step()) {
            }
            db.execute("COMMIT");
        }
        const double wholeMs = msSince(start);

        const std::int64_t lastId = db.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0);
        std::int64_t after = 0, window = 20'000, reads = 0;
        double longestMs = 0, totalMs = 0;
        while (after < lastId) {
            const std::int64_t end = std::min(lastId, after + window);
            start = Clock::now();
            db.execute("BEGIN");
            auto statement = db.cached(kWindowRead);
            statement->bindAll(after, end, std::int64_t{3});
            while (statement->step()) {
            }
            statement->reset();
            db.execute("COMMIT");
            const double took = msSince(start);
            longestMs = std::max(longestMs, took);
            totalMs += took;
            ++reads;
            after = end;
            window = std::clamp<std::int64_t>(window * 100 / std::max<std::int64_t>(1, static_cast<std::int64_t>(took)),
                                              500, 5'000'000);
        }
        start = Clock::now();
        db.execute("BEGIN");
        db.execute(
            "CREATE INDEX idx_word_events_unclassified_corrected\n"
            "ON word_events(classification_quarantined_at_ms, timestamp, id)\n"
            "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL");
        const double buildMs = msSince(start);
        start = Clock::now();
        {
            auto indexed = db.prepare(kIndexedRead);
            while (indexed.step()) {
            }
        }
        const double indexedMs = msSince(start);
        db.execute("ROLLBACK");
        state.counters["whole_history_read_ms"] = wholeMs;
        state.counters["index_build_ms"] = buildMs;
        state.counters["indexed_read_ms"] = indexedMs;
        state.counters["window_reads"] = static_cast<double>(reads);
        state.counters["longest_window_read_ms"] = longestMs;
        state.counters["all_windows_ms"] = totalMs;
    }
}
BENCHMARK(BM_SweepCandidateSearch)->Arg(365)->Arg(1825)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
