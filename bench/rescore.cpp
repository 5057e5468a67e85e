// Re-scoring on a year of typing (the bulk fixture, made on first use): the
// per-day rebuild (the writer hold of one day of the aggregate phase), the
// word updates of a 48-hour language re-score (words per second and the
// longest writer hold of one slice of 100), and the canonical rescore of one
// input source over the whole year (its read, and the writer hold of its one
// source transaction). Every write is rolled back, so the fixture stays as made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "rescoring/ReScoreEngine.hpp"

namespace tarnwick {
namespace {

constexpr int kDays = 365;
struct RolledBack {};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename F>
double heldFor(DatabaseManager& manager, F&& body) {
    const auto start = std::chrono::steady_clock::now();
    try {
        manager.requireWriter()->write([&](Connection& db) {
            body(db);
            throw RolledBack{};
        });
    } catch (const RolledBack&) {
    }
    return msSince(start);
}

void rebuildOneDay(benchmark::State& state) {
    bench::BulkFixtureDatabase db("rescore", kDays);
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, heldFor(*db.manager, [](Connection& c) {
            ReScoreEngine::rebuildDayInSavepoint(c, "2025-07-01", 500.0);
        }));
    }
    state.counters["longest_hold_ms"] = longest;
}

void reScoreWordSlices(benchmark::State& state) {
    bench::BulkFixtureDatabase db("rescore", kDays);
    const std::int64_t end = bench::kOneYearFixtureStartMs + kDays * 86'400'000LL;
    const auto ids = db.manager->requireReader()->read([&](Connection& c) {
        return c.fetchColumn<std::int64_t>("SELECT id FROM word_events WHERE timestamp >= ? AND timestamp <= ? AND " +
                                               query_conventions::passiveWordEventPredicate() +
                                               " ORDER BY timestamp, id",
                                           end - ReScoreEngine::kReScoreWindowMs, end);
    });
    double longest = 0;
    for (auto _ : state) {
        for (std::size_t begin = 0; begin < ids.size(); begin += ReScoreEngine::kWordBatchSize) {
            const std::size_t stop = std::min(ids.size(), begin + ReScoreEngine::kWordBatchSize);
            longest = std::max(longest, heldFor(*db.manager, [&](Connection& c) {
                for (std::size_t i = begin; i < stop; ++i) {
                    c.run("UPDATE word_events\nSET was_misspelled = ?, is_real_word = ?, matched_language = ?\n"
                          "WHERE id = ?",
                          false, std::int64_t{1}, std::string("en"), ids[i]);
                }
            }));
        }
    }
    state.counters["words"] = static_cast<double>(ids.size());
    state.counters["words_per_s"] =
        benchmark::Counter(static_cast<double>(ids.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_slice_hold_ms"] = longest;
}

void canonicalOneSourceYear(benchmark::State& state) {
    bench::BulkFixtureDatabase db("rescore", kDays);
    const std::string source = bench::kOneYearFixturePrimarySource;
    const auto partitions = db.manager->requireReader()->read([&](Connection& c) {
        return ReScoreEngine::expandCanonicalPartitions(c, {{source, "2025-01-01"}});
    });
    double readMs = 0, hold = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto stats = db.manager->requireReader()->read([&](Connection& c) {
            return ReScoreEngine::computeCanonicalPartitionStats(c, {{source, partitions}});
        });
        auto audits = db.manager->requireReader()->read(
            [&](Connection& c) { return ReScoreEngine::buildPartitionAudits(c, stats); });
        ReScoreEngine::applyRunDeltaGate(audits);
        readMs = std::max(readMs, msSince(start));
        hold = std::max(hold, heldFor(*db.manager, [&](Connection& c) {
            ReScoreEngine::applyCanonicalPartitions(c, partitions, stats, audits, 1, 0);
        }));
    }
    state.counters["partitions"] = static_cast<double>(partitions.size());
    state.counters["read_ms"] = readMs;
    state.counters["source_hold_ms"] = hold;
}

BENCHMARK(rebuildOneDay)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(reScoreWordSlices)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(canonicalOneSourceYear)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarnwick
