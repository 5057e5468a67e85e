// One paint of each drill typing surface and of the drill screens on a 2x
// image. A frame must stay well under 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>

#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/ContrastDrillView.hpp"
#include "ui/drill/FingerReachDrillView.hpp"
#include "ui/drill/FlashCardDrillView.hpp"
#include "ui/drill/GauntletDrillView.hpp"
#include "ui/drill/SpeedLadderDrillView.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/drill/TrainingMistypeViews.hpp"
#include "ui/drill/TrainingSingleLineTextSurface.hpp"

namespace {

using namespace tarnwick;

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

std::vector<std::string> textOf(std::size_t count) {
    const std::string words = "the quick brown fox jumps over the lazy dog ";
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < count; ++i) characters.emplace_back(1, words[i % words.size()]);
    return characters;
}

void BM_ClassicSurface600(benchmark::State& state) {
    ClassicDrillTypingSurfaceView surface;
    surface.resize(600, 160);
    ClassicSurfaceState s;
    s.characters = textOf(600);
    s.charStates.assign(600, CharState::pending);
    for (int i = 0; i < 300; ++i) s.charStates[static_cast<std::size_t>(i)] = i % 17 ? CharState::correct : CharState::error;
    s.currentIndex = 300;
    s.targetASCIILetters = std::set<std::uint8_t>{'e', 'o'};
    s.layoutVersion = 1;
    surface.setState(s);
    paintLoop(state, surface);
}
BENCHMARK(BM_ClassicSurface600)->Unit(benchmark::kMicrosecond);

void BM_SingleLineSurface(benchmark::State& state) {
    TrainingSingleLineTextSurface surface;
    surface.resize(600, 70);
    TrainingTextSurfaceModel model;
    model.characters = textOf(20);
    model.charStates.assign(20, CharState::pending);
    for (int i = 0; i < 10; ++i) model.charStates[static_cast<std::size_t>(i)] = CharState::correct;
    model.currentIndex = 10;
    surface.setState(model, true, 0, true, TrainingCursorStyle::smoothCaret, false);
    paintLoop(state, surface);
}
BENCHMARK(BM_SingleLineSurface)->Unit(benchmark::kMicrosecond);

void BM_ClassicScreen(benchmark::State& state) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::keyFocus;
    diagnosis.target = "e";
    std::string text;
    for (const auto& c : textOf(600)) text += c;
    TrainingDrillView view(text, diagnosis, 0, true, true);
    paintLoop(state, view);
}
BENCHMARK(BM_ClassicScreen)->Unit(benchmark::kMicrosecond);

// Each screen around its single-line surface, as it opens: flash cards,
// gauntlet, contrast and finger reach.
void BM_SingleLineScreen(benchmark::State& state) {
    const auto diagnosisOf = [](DrillType type, std::string target) {
        DrillDiagnosis diagnosis;
        diagnosis.drillType = type;
        diagnosis.exerciseFormat = defaultFormat(type);
        diagnosis.target = std::move(target);
        return diagnosis;
    };
    std::unique_ptr<WordDrillScreen> view;
    switch (state.range(0)) {
        case 0:
            view = std::make_unique<FlashCardDrillView>("their there people before", diagnosisOf(DrillType::wordReplay, "their"),
                                                        true);
            state.SetLabel("flash cards");
            break;
        case 1: {
            std::string text;
            for (int i = 0; i < 25; ++i) text += (i ? " " : "") + std::string(i % 2 ? "order" : "cocoa");
            view = std::make_unique<GauntletDrillView>(text, diagnosisOf(DrillType::keyFocus, "o"));
            state.SetLabel("gauntlet");
            break;
        }
        case 2:
            view = std::make_unique<ContrastDrillView>("their there their there", diagnosisOf(DrillType::contrast, "their/there"),
                                                       true);
            state.SetLabel("contrast");
            break;
        default:
            view = std::make_unique<FingerReachDrillView>("need edge dead ended", diagnosisOf(DrillType::fingerReach, "e\u2192d"),
                                                          true);
            state.SetLabel("finger reach");
            break;
    }
    view->show();
    QApplication::processEvents();
    paintLoop(state, *view);
}
BENCHMARK(BM_SingleLineScreen)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_SpeedLadderLaneOf10Words(benchmark::State& state) {
    SpeedLadderLane lane;
    lane.resize(800, 330);
    SpeedLadderLaneState s;
    const std::vector<std::string> words{"people", "the", "every", "before", "there"};
    double x = -60;
    for (int i = 0; i < 10; ++i) {
        const auto& word = words[static_cast<std::size_t>(i) % words.size()];
        s.words.push_back({i, word, x, i < 2, i == 2});
        x += 28.0 * static_cast<double>(word.size()) + 36;
    }
    s.charStates = {CharState::correct, CharState::error, CharState::pending, CharState::pending, CharState::pending,
                    CharState::pending, CharState::pending};
    s.currentCharIndex = 2;
    lane.setState(s);
    paintLoop(state, lane);
}
BENCHMARK(BM_SpeedLadderLaneOf10Words)->Unit(benchmark::kMicrosecond);

void BM_MistypePanelOf200(benchmark::State& state) {
    std::vector<TrainingFocusMistypePair> pairs;
    for (int i = 0; i < 200; ++i) pairs.push_back({"recieve", "receive"});
    TrainingMistypeExamplesPanel panel(pairs);
    panel.adjustSize();
    paintLoop(state, panel);
}
BENCHMARK(BM_MistypePanelOf200)->Unit(benchmark::kMicrosecond);

}  // namespace
