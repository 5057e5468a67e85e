// Painting the Training tab, one frame at scale 2, in each state at the three
// window sizes of its screenshots. A frame should stay under 16 ms.
//   TrainingTabFrame/<state>/<size>
//     state: 0 loading, 1 baseline day 3, 2 target card, 3 watchlist card,
//            4 cleared with two graduations, 5 cleared with fifteen (wrapping chips)
//     size:  0 1200 x 800, 1 1000 x 700, 2 800 x 700
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "training/TrainingStore.hpp"
#include "ui/training/TrainingTab.hpp"

namespace {

using namespace tarnwick;

TrainingFocusTarget focusTarget(int rank, TrainingFocusTarget::Kind kind, const std::string& glyph, DrillType type) {
    TrainingFocusTarget target;
    target.id = std::to_string(100 + rank);
    target.plannedStepId = 100 + rank;
    target.rank = rank;
    target.kind = kind;
    target.drillType = type;
    target.glyph = glyph;
    target.count = 1234;
    target.errorCount = 152;
    target.rate = 12.3;
    target.duration = targetDurationMinutes(type);
    target.gain = 1.8;
    target.diagnosisPlainLanguage = "Your recent typing shows this target costs more accuracy than nearby patterns.";
    return target;
}

std::optional<TrainingSnapshot> snapshotFor(int state) {
    if (state == 0) return std::nullopt;
    TrainingSnapshot snapshot;
    snapshot.layoutID = "us";
    if (state == 1) {
        snapshot.daysCollected = 3;
        return snapshot;
    }
    if (state == 2 || state == 3) {
        snapshot.targets = {focusTarget(1, TrainingFocusTarget::Kind::key, "e", DrillType::keyFocus),
                            focusTarget(2, TrainingFocusTarget::Kind::move, "t→h", DrillType::bigramFlow),
                            focusTarget(3, TrainingFocusTarget::Kind::word, "because", DrillType::wordReplay)};
        snapshot.mistypePairsByTargetId["101"] = {{"teh", "the"}, {"hte", "the"}, {"wehn", "when"}};
        for (int i = 0; i < 8; ++i) {
            snapshot.watchlist.push_back({std::string("q→") + char('a' + i), std::string("q→") + char('a' + i), 12500,
                                          48.6 - i, 2, 0.2, "You stumble here too, but it shows up less often."});
        }
        return snapshot;
    }
    const int graduated = state == 4 ? 2 : 15;
    for (int i = 0; i < graduated; ++i) {
        snapshot.graduated.push_back({"p" + std::to_string(i), std::string("ab") + char('c' + i) + "→x",
                                      i % 3 ? TrainingGraduatedPattern::Status::holding
                                            : TrainingGraduatedPattern::Status::due});
    }
    return snapshot;
}

QImage frame(QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

void TrainingTabFrame(benchmark::State& state) {
    const auto snapshot = snapshotFor(static_cast<int>(state.range(0)));
    TrainingStore::Dependencies deps;
    deps.currentLayoutID = [] { return std::string("us"); };
    deps.runInBackground = [](std::function<void()> job) { job(); };
    deps.snapshotLoader = [snapshot](DatabaseManager*, const TrainingStore::LoadContext&, std::stop_token) {
        return snapshot.value_or(TrainingSnapshot{});
    };
    auto store = TrainingStore::create(std::move(deps));
    TrainingTab::Dependencies view;
    view.store = store;
    TrainingTab tab(std::move(view));
    if (snapshot) store->requestRefresh(TrainingStore::RefreshReasonKind::manual);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (state.range(0) == 3) tab.select("q→a");
    static const QSize sizes[] = {{1200, 800}, {1000, 700}, {800, 700}};
    tab.resize(sizes[state.range(1)]);
    for (auto _ : state) benchmark::DoNotOptimize(frame(tab).constBits());
}

}  // namespace

BENCHMARK(TrainingTabFrame)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
