#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "models/queries/ProblemWordQueries.hpp"
#include "words/KeystrokeReplayStep.hpp"
#include "words/WordReplayLifecycleService.hpp"
#include "words/WordReplayRecommendationEngine.hpp"

using namespace tarnwick;

namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;

std::vector<problem_word_queries::ProblemWord> problemWords(int count) {
    std::vector<problem_word_queries::ProblemWord> words;
    for (int i = 0; i < count; ++i) {
        // Many near-equal scores, so the tolerance comparisons run their tie-breaks.
        words.push_back({"word" + std::to_string(i), "wrod", 0.2 + (i % 7) * 0.00001, 3 + i % 5,
                         kNow - (i % 11) * 3'600'000, 0, 0});
    }
    return words;
}

// The fallback plan of a training snapshot: rank, rotate and build the drill.
void BM_PlanDrillWithFallbackRanking(benchmark::State& state) {
    IdleCurriculumSessionSource coordinator;
    WordReplayLifecycleService::Sources sources;
    WordReplayLifecycleService::FallbackInputs inputs{problemWords(static_cast<int>(state.range(0))), {}, {}};
    for (std::size_t i = 0; i < inputs.words.size(); i += 3) {
        inputs.lastDrilled[inputs.words[i].finalWord] = kNow - static_cast<std::int64_t>(i) * 60'000;
        inputs.trendSignals[inputs.words[i].finalWord] = {0.3, 0.25};
    }
    WordReplayHistory history;
    history.recentPrimaryWords = {"word0", "word0", "word3"};
    history.recentWordSet = {"word0", "word1", "word2", "word3", "word4"};
    sources.history = [&] { return history; };
    sources.fallbackInputs = [&] { return std::optional(inputs); };
    sources.coordinator = &coordinator;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WordReplayLifecycleService::planDrill(sources, "us", kNow, std::nullopt, std::nullopt));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlanDrillWithFallbackRanking)->Arg(15)->Arg(200);

// One stored replay of a 12-letter word typed with corrections.
void BM_ParseStoredReplay(benchmark::State& state) {
    std::string json = "[";
    for (int i = 0; i < 40; ++i) {
        if (i) json += ",";
        json += R"({"key":"a","keycode":0,"ts":)" + std::to_string(9'000'000'000'000ull + i * 110'000'000ull) +
                R"(,"bs":)" + (i % 9 == 8 ? "true" : "false") + "}";
    }
    json += "]";
    for (auto _ : state) benchmark::DoNotOptimize(KeystrokeReplayStep::parse(json));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_ParseStoredReplay);

}  // namespace
