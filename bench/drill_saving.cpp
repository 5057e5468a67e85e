// One save of a finished 30-word drill into a year of typing, with the
// follow-ups the program runs: a key drill moves its review arc, a word replay
// records its words in the learner model. The drill sessions and word events
// a run adds are removed afterwards; the review and learner-model rows it
// moved stay as moved.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "BulkFixtureDatabase.hpp"
#include "app/DrillResultSaver.hpp"
#include "drills/DrillResultSaving.hpp"

namespace tarnwick {
namespace {

constexpr int kSaveBenchDays = 365;
constexpr int kDrillWords = 30;

// A drill of 30 words typed at about 60 WPM, every fifth word with one miss.
DrillResult thirtyWordDrill(DrillType type) {
    static const std::vector<std::string> words{"there", "their", "about", "where", "other",
                                                "every", "these", "would", "people", "before"};
    DrillResult result;
    result.drillType = type;
    result.exerciseFormat = defaultFormat(type);
    result.totalWordCount = kDrillWords;
    result.wordsCompleted = kDrillWords;
    result.timeSeconds = 35;
    result.wpm = 60;
    result.accuracy = 98;
    std::map<std::string, double> accuracies;
    double at = 0;
    int index = 0;
    for (int i = 0; i < kDrillWords; ++i) {
        const std::string& word = words[static_cast<std::size_t>(i) % words.size()];
        DrillWordResult w;
        w.word = word;
        w.firstAttempt = word;
        const bool miss = i % 5 == 0;
        if (miss) w.firstAttempt[1] = 'x';
        w.accuracy = miss ? 100.0 * static_cast<double>(word.size() - 1) / static_cast<double>(word.size()) : 100;
        w.durationMs = static_cast<int>(word.size()) * 200;
        for (std::size_t c = 0; c < word.size(); ++c) {
            const std::string expected(1, word[c]);
            const bool wrong = miss && c == 1;
            w.intendedKeys.push_back(expected);
            if (wrong) w.errorKeys.push_back("x");
            w.keystrokes.push_back({expected, wrong ? "x" : expected, index++, at, !wrong, word[c] - 'a'});
            at += 0.2;
        }
        accuracies[word] = std::min(accuracies.contains(word) ? accuracies[word] : 100.0, w.accuracy);
        result.wordResults.push_back(std::move(w));
        result.drillText += (i ? " " : "") + word;
    }
    if (type == DrillType::wordReplay) result.wordAccuracies = accuracies;
    return result;
}

void BM_SaveDrillResult(benchmark::State& state) {
    bench::BulkFixtureDatabase db("drill-save", kSaveBenchDays);
    const auto type = state.range(0) == 0 ? DrillType::keyFocus : DrillType::wordReplay;
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.exerciseFormat = defaultFormat(type);
    diagnosis.target = type == DrillType::keyFocus ? "e" : "their, there, people";
    diagnosis.baselineAccuracy = 92;
    const auto result = thirtyWordDrill(type);
    const auto followUps = programDrillSaveFollowUps(db.manager);
    const auto lastIds = db.manager->requireReader()->read([](Connection& c) {
        return std::pair(c.fetchOne<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM drill_sessions").value_or(0),
                         c.fetchOne<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM word_events").value_or(0));
    });
    const std::int64_t nowMs = bench::kOneYearFixtureStartMs + (kSaveBenchDays - 1) * 86'400'000LL + 43'200'000LL;
    for (auto _ : state) {
        const auto outcome = saveDrillResult(result, diagnosis, result.wordResults,
                                             bench::kOneYearFixturePrimarySource, *db.manager, followUps, nowMs);
        benchmark::DoNotOptimize(outcome.sessionId);
    }
    db.manager->requireWriter()->write([&](Connection& c) {
        c.run("DELETE FROM word_events WHERE id > ?", lastIds.second);
        c.run("DELETE FROM drill_sessions WHERE id > ?", lastIds.first);
    });
    state.SetLabel(std::string(rawValueOf(type)));
}
BENCHMARK(BM_SaveDrillResult)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
