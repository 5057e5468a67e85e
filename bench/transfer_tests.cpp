// Transfer tests on a year of typing (the bulk fixture, made on first use):
// one resolution pass over 1,000 scheduled word and key-pair tests inside one
// write (rolled back after each pass, so every pass sees the same tests), and
// the ranking of the next focus target.
#include <benchmark/benchmark.h>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "curriculum/TransferTest.hpp"

namespace tarnwick {
namespace {

constexpr int kTransferBenchDays = 365;
constexpr std::int64_t kTransferBenchNowMs =
    bench::kOneYearFixtureStartMs + (kTransferBenchDays - 1) * 86'400'000LL + 43'200'000LL;

void resolveScheduled(benchmark::State& state) {
    bench::BulkFixtureDatabase db("transfer", kTransferBenchDays);
    const std::string source = db.manager->requireReader()->read([](Connection& c) {
        return c.fetchOne<std::string>("SELECT input_source_id FROM key_stats_v2 GROUP BY input_source_id "
                                       "ORDER BY SUM(total_presses) DESC LIMIT 1")
            .value_or("us");
    });
    for (auto _ : state) {
        db.manager->requireWriter()->write([&](Connection& c) {
            c.execute("SAVEPOINT bench_transfer");
            c.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, in_drill_mastery, "
                  "pre_observation_count, status) "
                  "SELECT word, 'word', ?, 86400000, 70, 0, 'scheduled' FROM user_word_mastery LIMIT 900",
                  kTransferBenchNowMs - 3 * 86'400'000LL);
            c.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, in_drill_mastery, "
                  "pre_observation_count, status) "
                  "SELECT DISTINCT from_char || to_char, 'bigram', ?, 86400000, 0, 0, 'scheduled' "
                  "FROM letter_transitions WHERE input_source_id = ? LIMIT 100",
                  kTransferBenchNowMs - 3 * 86'400'000LL, source);
            TransferTest::resolveScheduled(kTransferBenchNowMs, c, source, db.manager.get());
            c.execute("ROLLBACK TO SAVEPOINT bench_transfer");
            c.execute("RELEASE SAVEPOINT bench_transfer");
        });
    }
}
BENCHMARK(resolveScheduled)->Unit(benchmark::kMillisecond)->Iterations(5);

void rankFocusCandidates(benchmark::State& state) {
    bench::BulkFixtureDatabase db("transfer-rank", kTransferBenchDays);
    const std::string source = db.manager->requireReader()->read([](Connection& c) {
        return c.fetchOne<std::string>("SELECT input_source_id FROM key_stats_v2 GROUP BY input_source_id "
                                       "ORDER BY SUM(total_presses) DESC LIMIT 1")
            .value_or("us");
    });
    for (auto _ : state) {
        const auto ranked = db.manager->requireReader()->read(
            [&](Connection& c) { return TransferTest::rankFocusCandidates(source, "motorConsolidation", c); });
        benchmark::DoNotOptimize(ranked);
        state.counters["candidates"] = static_cast<double>(ranked.size());
    }
}
BENCHMARK(rankFocusCandidates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
