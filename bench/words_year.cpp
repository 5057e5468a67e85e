// The Words tab's database work on a year of typing (the bulk fixture, made on
// first use): one refresh of the problem-words store, with its phase A (the
// ranked words) and phase B (drill attributions and trend signals, read side
// by side) timed apart by the store's own telemetry, the word-replay
// planner's fallback (problem words ranked and rotated into a drill), and a
// day's first ranking from the standings of the day before.
//
// The fixture's typing ends with 2025 while the words query reads the 30 days
// before the wall clock, so both benchmarks read the words with the same query
// at the fixture's last day; the fixture's synthetic vocabulary stands for the
// word set of the drill language. Everything else is the program's own path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "curriculum/PlannedStep.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "words/ProblemWordsStore.hpp"
#include "words/WordReplayLifecycleService.hpp"

namespace tarnwick {
namespace {

constexpr int kWordsBenchDays = 365;
// Midnight after the fixture's last day.
constexpr std::int64_t kFixtureEndMs = bench::kOneYearFixtureStartMs + kWordsBenchDays * 86'400'000LL;
// What `problem_word_queries::fetchProblemWords` asks of the query.
constexpr std::int64_t kProblemWordLimit = 15;
constexpr std::int64_t kProblemWordCandidateLimit = 300;

struct WordsBenchDatabase : bench::BulkFixtureDatabase {
    WordsBenchDatabase() : BulkFixtureDatabase("words", kWordsBenchDays) {}
};

const std::string& layout() {
    static const std::string source = bench::kOneYearFixturePrimarySource;
    return source;
}

// The words the fixture was typed from.
const std::unordered_set<std::string>& fixtureVocabulary() {
    static const auto words = [] {
        const auto list = bench::one_year_detail::vocabulary();
        return std::unordered_set<std::string>(list.begin(), list.end());
    }();
    return words;
}

// `problem_word_queries::fetchProblemWords` at the fixture's last day.
std::vector<problem_word_queries::ProblemWord> problemWordsAtFixtureEnd(DatabaseManager& db,
                                                                        const std::string& source) {
    return db.requireReader()->read([&](Connection& reader) {
        return problem_word_queries::queryProblemWords(reader, fixtureVocabulary(), kProblemWordLimit,
                                                       kProblemWordCandidateLimit, source, kFixtureEndMs);
    });
}

// `WordReplayLifecycleService::loadFallbackInputs` with the words above.
std::optional<WordReplayLifecycleService::FallbackInputs> fallbackInputsAtFixtureEnd(DatabaseManager& db,
                                                                                    const std::string& source) {
    WordReplayLifecycleService::FallbackInputs inputs;
    inputs.words = problemWordsAtFixtureEnd(db, source);
    if (inputs.words.empty()) return std::nullopt;
    std::vector<std::string> finalWords;
    for (const auto& word : inputs.words) finalWords.push_back(word.finalWord);
    auto trends = std::async(std::launch::async,
                             [&] { return word_history_queries::fetchWordTrendSignals(db, finalWords, source); });
    auto drilled = std::async(std::launch::async,
                              [&] { return word_history_queries::fetchLastDrilledTimestamps(db, finalWords, source); });
    inputs.trendSignals = trends.get();
    inputs.lastDrilled = drilled.get();
    return inputs;
}

// The store's samples of `name` for manual refreshes recorded after the first `skip`.
std::vector<double> refreshSamples(const char* name, std::size_t skip) {
    const auto samples = PerformanceTelemetry::snapshot().samples;
    const auto found = samples.find(PerformanceTelemetry::makeMetricKey(name, {{"reason", "manual"}}));
    if (found == samples.end() || found->second.size() <= skip) return {};
    return {found->second.begin() + static_cast<std::ptrdiff_t>(skip), found->second.end()};
}

std::size_t refreshSampleCount(const char* name) { return refreshSamples(name, 0).size(); }

void reportPhase(benchmark::State& state, const std::string& label, const std::vector<double>& samples) {
    if (samples.empty()) return;
    state.counters[label + "_ms"] = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    state.counters[label + "_max_ms"] = *std::max_element(samples.begin(), samples.end());
    state.counters[label + "_first_ms"] = samples.front();
}

// One manual refresh per iteration, from the request to phase B's publish, on
// the program's task pool; this thread is the main thread. Phase A is the
// words read up to its publish, phase B the two enrichment reads up to theirs.
void problemWordsStoreRefresh(benchmark::State& state) {
    WordsBenchDatabase db;
    ManualMainThreadExecutor main;
    ProblemWordsStore::Dependencies deps;
    deps.database = [&db] { return db.manager.get(); };
    deps.currentLayoutID = [] { return layout(); };
    deps.activeWordsLoader = [](DatabaseManager* manager, const std::string& source) {
        return manager ? problemWordsAtFixtureEnd(*manager, source) : std::vector<problem_word_queries::ProblemWord>{};
    };
    deps.mainThread = &main;
    auto store = ProblemWordsStore::create(std::move(deps));

    const char* const phaseA = "problem_words_refresh.query_ms";
    const char* const phaseB = "problem_words_refresh.enrich_ms";
    const char* const total = "problem_words_refresh.total_ms";
    const auto skipA = refreshSampleCount(phaseA), skipB = refreshSampleCount(phaseB),
               skipTotal = refreshSampleCount(total);
    const auto slowKey = PerformanceTelemetry::makeMetricKey("problem_words_refresh.slow", {{"reason", "manual"}});
    const auto slowBefore = PerformanceTelemetry::snapshot().counters[slowKey];
    for (auto _ : state) {
        const auto published = store->lastRefreshAt();
        store->requestRefresh(ProblemWordsStore::RefreshReason::manual);
        if (!main.drainUntil([&] { return store->lastRefreshAt() != published; }, std::chrono::minutes(2))) {
            state.SkipWithError("the refresh did not finish");
            return;
        }
        if (store->lastErrorMessage()) {
            state.SkipWithError("the words read failed");
            return;
        }
    }
    reportPhase(state, "phase_a", refreshSamples(phaseA, skipA));
    reportPhase(state, "phase_b", refreshSamples(phaseB, skipB));
    reportPhase(state, "total", refreshSamples(total, skipTotal));
    state.counters["slow_refreshes"] = static_cast<double>(PerformanceTelemetry::snapshot().counters[slowKey] - slowBefore);
    state.counters["words"] = static_cast<double>(store->words().size());
    state.counters["trend_signals"] = static_cast<double>(store->trendSignals().size());
    state.counters["attributions"] = static_cast<double>(store->attributions().size());
}

// The training tab's plan with no curriculum step, so the fallback ranks and
// rotates the problem words: with its reads (argument 1, what a plan costs)
// or on inputs read once (0, the ranking and rotation alone).
void planDrillWithFallbackRanking(benchmark::State& state) {
    WordsBenchDatabase db;
    IdleCurriculumSessionSource coordinator;
    const bool withReads = state.range(0) != 0;
    const auto inputs = fallbackInputsAtFixtureEnd(*db.manager, layout());
    const auto history = WordReplayLifecycleService::loadReplayHistory(*db.manager);
    if (!inputs) {
        state.SkipWithError("no problem words at the fixture's end");
        return;
    }
    WordReplayLifecycleService::Sources sources;
    if (withReads) {
        sources.history = [&db] { return WordReplayLifecycleService::loadReplayHistory(*db.manager); };
        sources.fallbackInputs = [&db] { return fallbackInputsAtFixtureEnd(*db.manager, layout()); };
    } else {
        sources.history = [&history] { return history; };
        sources.fallbackInputs = [&inputs] { return inputs; };
    }
    sources.coordinator = &coordinator;
    WordReplayPlan plan;
    for (auto _ : state) {
        plan = WordReplayLifecycleService::planDrill(sources, layout(), kFixtureEndMs, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(plan);
    }
    if (plan.source != WordReplayPlan::Source::fallback || plan.diagnoses.empty()) {
        state.SkipWithError("the plan did not come from the fallback");
        return;
    }
    state.counters["candidates"] = static_cast<double>(inputs->words.size());
    state.counters["drill_words"] = static_cast<double>(plan.diagnoses.front().targets().size());
    state.SetLabel(withReads ? "with its reads" : "ranking and rotation only");
}

// A day's first ranking: the standings of the day before, moved on by the
// rows the window's edges passed and ranked, and kept again. Each iteration
// is a day on from the last, ten to thirty days before the fixture's end, so
// both edges pass days of typing.
void problemWordsADayOn(benchmark::State& state) {
    WordsBenchDatabase db;
    constexpr std::int64_t kDayMs = 86'400'000;
    const auto pool = db.manager->requireReader();
    std::int64_t at = kFixtureEndMs - 30 * kDayMs;
    const auto rank = [&] {
        return problem_word_queries::readProblemWords(*db.manager, *pool, fixtureVocabulary(), kProblemWordLimit,
                                                      kProblemWordCandidateLimit, layout(), at);
    };
    rank();  // the whole window, once
    const auto movedBefore = PerformanceTelemetry::snapshot().counters["problem_words.window_grown"];
    std::size_t words = 0;
    for (auto _ : state) {
        at += kDayMs;
        words = rank().size();
    }
    const auto moved = PerformanceTelemetry::snapshot().counters["problem_words.window_grown"] - movedBefore;
    if (moved != state.iterations()) state.SkipWithError("a day's ranking read the whole window");
    state.counters["words"] = static_cast<double>(words);
}

}  // namespace
}  // namespace tarnwick

BENCHMARK(tarnwick::problemWordsADayOn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(tarnwick::problemWordsStoreRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(tarnwick::planDrillWithFallbackRanking)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
