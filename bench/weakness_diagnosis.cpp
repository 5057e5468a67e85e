// The weakness diagnosis on the last 30 days of a year of typing (the bulk
// fixture, made on first use). The fixture's days lie in the past, so its last
// month is read once at the fixture's own dates and handed to the ranking; the
// mastery detectors and the slowest-key reads go to the database each run.
// Beside it, the month's tally as a launch finds it: read from the words (and
// its days stored), or taken from the days an earlier launch stored (175,539
// words: 216 ms and 46 ms, most of the latter the window's first day). With
// each day's sessions kept as runs and its speeds as a running spread, not a
// list of every word's time and speed: 292 ms and 58.8 ms, where 295 ms and
// 66.6 ms the same day.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "diagnosis/WeaknessRanking.hpp"
#include "diagnosis/WeaknessTallyPages.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {
namespace {

constexpr int kDays = 365;
constexpr std::int64_t kNowMs = bench::kOneYearFixtureStartMs + kDays * 86'400'000LL;
constexpr std::int64_t kWindowMs = 30 * 86'400'000LL;

std::string dayKey(std::int64_t ms) {
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

void rankWeaknesses(benchmark::State& state) {
    bench::BulkFixtureDatabase db("weakness", kDays);
    MasteryEngine().recompute(*db.manager, kNowMs);  // the mastery the detectors read
    const std::string source = bench::kOneYearFixturePrimarySource;
    auto sources = DiagnosisEngine::databaseWeaknessSources(source, *db.manager);
    std::vector<diagnosis_history_queries::DiagnosisWordEvent> rows;
    db.manager->scheduledRead("weakness_diagnosis.rank_weaknesses", [&](Connection& reader) {
        diagnosis_history_queries::visitDiagnosisWordEvents(reader, kNowMs - kWindowMs, source, std::nullopt,
                                                            [&](auto&& row) { rows.push_back(std::move(row)); });
    });
    const auto days = db.manager->scheduledRead("weakness_diagnosis.rank_weaknesses_2", [&](Connection& reader) {
        return diagnosis_history_queries::fetchDailyStats(reader, dayKey(kNowMs - kWindowMs), dayKey(kNowMs), source);
    });
    const auto wpm = db.manager->scheduledRead("weakness_diagnosis.rank_weaknesses_3", [&](Connection& reader) {
        return weighted_wpm_queries::fetchDailyWeightedWPM(reader, dayKey(kNowMs - kWindowMs), dayKey(kNowMs), source);
    });
    // Each ranking parses and tallies the rows again, as the program does while it reads.
    sources.words = [&] {
        DiagnosisEngine::WeaknessTally tally;
        for (auto row : rows) tally.add(DiagnosisEngine::parseEvent(std::move(row)));
        return tally;
    };
    sources.dailyStats = [&] { return days; };
    sources.dailyWpm = [&] { return wpm; };
    std::size_t found = 0;
    for (auto _ : state) {
        auto ranking = DiagnosisEngine::rankWeaknesses(sources);
        found = ranking.diagnoses.size();
        benchmark::DoNotOptimize(ranking);
    }
    state.counters["word_events"] = static_cast<double>(rows.size());
    state.counters["diagnoses"] = static_cast<double>(found);
}

BENCHMARK(rankWeaknesses)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0: no day stored, as on the first launch after an update (the run stores
// them); 1: every whole day stored, decoded anew as by a new process. At six
// in the morning after the fixture's last day: the window's first day is
// read from 06:00 on, today holds no word yet.
void monthTallyAtLaunch(benchmark::State& state) {
    const bool stored = state.range(0) != 0;
    constexpr std::int64_t kMorningMs = kNowMs + 6 * 3'600'000LL;
    bench::BulkFixtureDatabase db("weakness-days", kDays);
    const std::string source = bench::kOneYearFixturePrimarySource;
    DiagnosisEngine::keptWeaknessTally(*db.manager, source, 30, kMorningMs, true);
    std::size_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.manager->requireWriter()->write([stored](Connection& writer) {
            writer.execute(stored ? "UPDATE weakness_tally_days SET generation = generation + 1"
                                  : "DELETE FROM weakness_tally_days");
        });
        state.ResumeTiming();
        const auto tally = DiagnosisEngine::keptWeaknessTally(*db.manager, source, 30, kMorningMs, true);
        words = 0;
        for (const auto& [day, counts] : tally.days) words += static_cast<std::size_t>(counts.totalWords);
        benchmark::DoNotOptimize(tally);
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(monthTallyAtLaunch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tarnwick
