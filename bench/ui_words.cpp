// Painting the Words tab at the window's size (768 x 452 pt, scale 2) with 15
// problem words and the first row expanded, its replay playing: one frame per
// iteration while the strip's timer runs. `longest_frame_ms` is the slowest
// frame of the run (the budget of a 60 Hz frame is 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>

#include "dashboard/ProblemWordsStore.hpp"
#include "shared/ShortcutHintState.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/words/WordsTab.hpp"

namespace {

using namespace tarnwick;

std::vector<DatabaseManager::ProblemWord> fifteenWords() {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const char* pairs[][2] = {{"their", "thier"},     {"because", "becuase"}, {"receive", "recieve"},
                              {"dont", "dnot"},       {"which", "whihc"},     {"friend", "freind"},
                              {"people", "poeple"},   {"house", "hosue"},     {"the", "teh"},
                              {"would", "woudl"},     {"about", "abotu"},     {"little", "litle"},
                              {"morning", "mornign"}, {"window", "widnow"},   {"thought", "thougth"}};
    std::vector<DatabaseManager::ProblemWord> words;
    int i = 0;
    for (const auto& pair : pairs) {
        words.push_back({pair[0], pair[1], 0.6 - i * 0.03, 1200 - i * 70, now - i * 3'600'000, 0, 0});
        ++i;
    }
    return words;
}

void WordsTabFrameWithReplay(benchmark::State& state) {
    ProblemWordsStore::Dependencies deps;
    deps.currentLayoutID = [] { return std::string("us"); };
    deps.runInBackground = [](std::function<void()> job) { job(); };
    deps.activeWordsLoader = [](DatabaseManager*, const std::string&) { return fifteenWords(); };
    deps.attributionsLoader = [](DatabaseManager*, const std::string&) {
        DrillAttribution attribution;
        attribution.pattern = "ei";
        attribution.improvementPct = 0.12;
        return std::vector{attribution};
    };
    deps.trendSignalsLoader = [](DatabaseManager*, const std::vector<std::string>&, const std::string&) {
        return ProblemWordsStore::TrendSignals{{"dont", {0.30, 0.40}}, {"which", {0.50, 0.40}}};
    };
    auto store = ProblemWordsStore::create(std::move(deps));
    auto hints = ShortcutHintState::create();
    WordsTab::Dependencies view;
    view.store = store;
    view.currentLayoutID = [] { return std::string("us"); };
    view.lastDrilledTimestamps = [](const std::vector<std::string>&, const std::string&) {
        return std::map<std::string, std::int64_t>{};
    };
    // A long replay, so that it plays for the whole run.
    view.replayLoader = [](const std::string&) {
        std::vector<KeystrokeReplayStep> steps;
        std::uint64_t ts = 0;
        for (int round = 0; round < 200; ++round) {
            for (const char* key : {"t", "h", "i", "e", "", "", "e", "i", "r"}) {
                steps.push_back({key, ts, *key == 0, false});
                ts += 40;
            }
        }
        return std::optional(steps);
    };
    WordsTab tab(std::move(view));
    provideShortcutHintState(&tab, *hints);
    tab.resize(768, 452);
    tab.show();
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    tab.toggleExpanded("their");
    for (int i = 0; i < 50; ++i) QApplication::processEvents();

    QImage image(tab.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double longest = 0;
    for (auto _ : state) {
        QApplication::processEvents();  // the strip's timer steps the replay
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::black);
        tab.render(&image);
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = static_cast<double>(tab.rows().size());
    state.counters["longest_frame_ms"] = longest;
}

BENCHMARK(WordsTabFrameWithReplay)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
