// Spell checking per committed word (cached and uncached, over the real
// Hunspell dictionaries) and the cost of reading the word lists.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "language/WordList.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "shared/Preferences.hpp"
#include "shared/ResourceDirectory.hpp"
#include "tests/support/InMemoryLearnedWordStore.hpp"

namespace tarnwick {
namespace {

struct Bench {
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()));
    Preferences preferences{home / "preferences.json"};
    WordList words{resourceDirectory(), preferences};
    HunspellSpellChecker checker;
    InMemoryTypingLanguages languages{{*LanguageCode::make("en"), *LanguageCode::make("de")}};
    InMemoryLearnedWordStore learned;
    SpellCheckEngine engine{checker, words, languages, learned};

    Bench() {
        engine.invalidateCache(languages.typingLanguages().version);
        engine.prewarm(languages.typingLanguages().languages);
        words.dictionarySet();
    }
    ~Bench() {
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

// Words that the English dictionary mostly accepts, mixed with misspellings
// and German words, so every path of a check is taken.
std::vector<std::string> typedWords(std::size_t count) {
    const auto common = bench().words.commonWords("en");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count && i < common->size(); ++i) {
        std::string word = (*common)[i * 7 % common->size()];
        if (i % 5 == 0 && word.size() > 3) std::swap(word[1], word[2]);
        out.push_back(std::move(word));
    }
    return out;
}

void BM_CheckWordUncached(benchmark::State& state) {
    // Cycling over more distinct words than the cache holds: every check misses.
    static const auto words = typedWords(40'000);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench().engine.checkWord(words[i], false));
        i = (i + 1) % words.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckWordUncached);

void BM_CheckWordCached(benchmark::State& state) {
    static const auto words = typedWords(1'000);
    for (const auto& word : words) bench().engine.checkWord(word, false);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench().engine.checkWord(words[i], false));
        i = (i + 1) % words.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckWordCached);

void BM_HasCloseGuess(benchmark::State& state) {
    const std::vector<std::string> words = {"recieve", "teh", "hosue", "wierd", "becuase", "xqzvbnmw"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench().engine.hasCloseGuess(words[i]));
        i = (i + 1) % words.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HasCloseGuess)->Unit(benchmark::kMicrosecond);

// Reading and filtering one language's drill and common lists.
void BM_WordListLoad(benchmark::State& state) {
    const std::string language = state.range(0) == 0 ? "en" : "de";
    for (auto _ : state) {
        WordList list(resourceDirectory(), bench().preferences);
        benchmark::DoNotOptimize(list.bundledWords(language));
        benchmark::DoNotOptimize(list.commonWords(language));
    }
    state.SetLabel(language);
}
BENCHMARK(BM_WordListLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The start-up warm-up of English: lists, sets, pattern map and pair coverage.
void BM_WordListPrewarm(benchmark::State& state) {
    for (auto _ : state) {
        WordList list(resourceDirectory(), bench().preferences);
        list.prewarm(std::string("en"));
    }
}
BENCHMARK(BM_WordListPrewarm)->Unit(benchmark::kMillisecond);

void BM_SystemWordSetLoad(benchmark::State& state) {
    for (auto _ : state) {
        WordList list(resourceDirectory(), bench().preferences);
        benchmark::DoNotOptimize(list.dictionarySet());
    }
}
BENCHMARK(BM_SystemWordSetLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
