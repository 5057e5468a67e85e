// The results screen after a 200-word drill: what is worked out on the GUI
// thread before its first frame (payload, display configuration, per-word
// speeds; well under 1 ms), one paint of each layout on a 2x image, and a
// paint during the hero's count-up (each well under 16 ms).
#include <benchmark/benchmark.h>

#include <QImage>

#include "results/ResultsDisplayConfig.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "results/TrainingResultsPayload.hpp"
#include "ui/results/TargetProgressPanel.hpp"
#include "ui/results/TrainingResultsView.hpp"
#include "ui/shared/Motion.hpp"

namespace {

using namespace tarnwick;

DrillKeystroke stroke(const std::string& ch, double t, bool correct) {
    DrillKeystroke k;
    k.character = ch;
    k.typedCharacter = correct ? ch : "x";
    k.timestamp = t;
    k.correct = correct;
    return k;
}

// A 200-word drill on `type`, one slip in every 17 words.
TrainingResultsView::Inputs drill(DrillType type, const std::string& target, int words = 200) {
    TrainingResultsView::Inputs in;
    in.diagnosis.drillType = type;
    in.diagnosis.target = target;
    in.diagnosis.exerciseFormat = defaultFormat(type);
    in.diagnosis.baselineAccuracy = 81;
    DrillResult& r = in.result;
    r.drillType = type;
    r.exerciseFormat = in.diagnosis.exerciseFormat;
    r.targets = {target};
    r.totalWordCount = words;
    r.wordsCompleted = words;
    r.accuracy = 96.5;
    r.wpm = 58;
    double t = 0;
    const std::string word = "their";
    std::map<std::string, double> accuracies;
    for (int i = 0; i < words; ++i) {
        DrillWordResult w;
        w.word = word + std::to_string(i % 9);
        for (std::size_t c = 0; c < w.word.size(); ++c) {
            w.keystrokes.push_back(stroke(std::string(1, w.word[c]), t, !(c == 0 && i % 17 == 3)));
            t += 0.11 + 0.01 * static_cast<double>(i % 5);
        }
        for (const auto& k : w.keystrokes) r.keystrokeLog.push_back(k);
        r.keystrokeLog.push_back(stroke(" ", t, true));
        t += 0.12;
        w.accuracy = i % 17 == 3 ? 83 : 100;
        accuracies[w.word] = w.accuracy;
        r.wordResults.push_back(std::move(w));
        r.drillText += r.wordResults.back().word + " ";
    }
    if (type == DrillType::wordReplay) r.wordAccuracies = accuracies;
    r.keyErrors = {{"t", 12, 200}, {"h", 0, 200}, {"e", 3, 400}, {"i", 1, 200}};
    r.timeSeconds = t;
    return in;
}

void BM_BeforeTheFirstFrame(benchmark::State& state) {
    const auto in = drill(DrillType::bigramFlow, "th");
    DrillResultCopy::InMemoryHistory history;
    for (auto _ : state) {
        auto payload = TrainingResultsPayload::make(in.result, in.diagnosis, in.snapshot, history);
        auto config = ResultsDisplayConfig::make(in.result, in.diagnosis, std::nullopt);
        auto speeds = TrainingResultsFigures::computePerWordWPMs(in.result.keystrokeLog);
        benchmark::DoNotOptimize(payload);
        benchmark::DoNotOptimize(config);
        benchmark::DoNotOptimize(speeds);
    }
}
BENCHMARK(BM_BeforeTheFirstFrame)->Unit(benchmark::kMicrosecond);

void paintLoop(benchmark::State& state, QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    widget.render(&image);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void paintLayout(benchmark::State& state, TrainingResultsView::Inputs in) {
    setMotionReducedForTesting(true);
    DrillResultCopy::InMemoryHistory history;
    TrainingResultsView view(std::move(in), history);
    paintLoop(state, view);
    setMotionReducedForTesting(std::nullopt);
}

void BM_PaintRepSeries(benchmark::State& state) { paintLayout(state, drill(DrillType::bigramFlow, "th", 10)); }
BENCHMARK(BM_PaintRepSeries)->Unit(benchmark::kMicrosecond);

void BM_PaintStandardKeys(benchmark::State& state) { paintLayout(state, drill(DrillType::keyFocus, "t, h, e, i")); }
BENCHMARK(BM_PaintStandardKeys)->Unit(benchmark::kMicrosecond);

void BM_PaintStandardWords(benchmark::State& state) { paintLayout(state, drill(DrillType::wordReplay, "their0")); }
BENCHMARK(BM_PaintStandardWords)->Unit(benchmark::kMicrosecond);

void BM_PaintGauntlet(benchmark::State& state) {
    auto in = drill(DrillType::keyFocus, "t");
    in.diagnosis.exerciseFormat = DrillFormat::gauntlet;
    in.result.exerciseFormat = DrillFormat::gauntlet;
    in.result.gauntletTimeMs = 83'400;
    in.result.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{20'100, 21'900, 19'800, 21'600};
    in.result.gauntletResetsPerCheckpoint = std::vector<int>{0, 2, 0, 1};
    in.result.gauntletHardestWord = "their3";
    in.result.gauntletHardestWordResetCount = 2;
    in.result.gauntletHardestWordTopErrorKey = "e";
    in.result.gauntletResetCountPerWord = std::map<std::string, int>{{"their3", 2}, {"there", 1}, {"then", 1}};
    paintLayout(state, std::move(in));
}
BENCHMARK(BM_PaintGauntlet)->Unit(benchmark::kMicrosecond);

// A frame in the middle of the hero's count-up, with the reveal running.
void BM_PaintCountUpFrame(benchmark::State& state) {
    setMotionReducedForTesting(false);
    DrillResultCopy::InMemoryHistory history;
    TrainingResultsView view(drill(DrillType::keyFocus, "t, h, e, i"), history);
    view.show();
    paintLoop(state, view);
    view.hide();
    setMotionReducedForTesting(std::nullopt);
}
BENCHMARK(BM_PaintCountUpFrame)->Unit(benchmark::kMicrosecond);

void BM_PaintProgressPanel(benchmark::State& state) {
    TargetProgressPanel panel(TargetAccuracyMeasures::keyProgressPanel(
        "t", 94, 81, ResultsHistory::ProgressMap{{"t", ResultsHistory::Progress{80, 87.5}}}));
    paintLoop(state, panel);
}
BENCHMARK(BM_PaintProgressPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
