// Painting the Insights tab at the window's size (768 x 452 pt, scale 2) with
// three cards, a full day of hours and a confirmed radar: one frame each, into
// one reused image as a backing store would be. slowest_frame_ms is the
// longest single frame of the run.
//   InsightsTabFrame             the whole page
//   ProductiveHourFrame          the hour chart card alone, at rest
//   ProductiveHourHoverFrame     ... while a bar's hover look fades in
//   TypingCharacterFrame         the radar card alone
//   TypingCharacterGlowFrame     ... during the celebration's glow
//   TypingCharacterNewInputs     ... the first frame after new figures
//   TypingCharacterPointerMove   the pointer moving near one radar corner
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QVariantAnimation>

#include <chrono>
#include <QVBoxLayout>

#include "app/InsightsStore.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "stages/CurrentStageStore.hpp"
#include "ui/insights/InsightsTab.hpp"
#include "ui/insights/ProductiveHourCard.hpp"
#include "ui/insights/TypingCharacterCard.hpp"
#include "ui/shared/FloatingPanel.hpp"

namespace {

using namespace tarnwick;

EnergyMapData fullDay() {
    std::vector<HourlyEnergyRow> rows;
    for (int hour = 0; hour < 24; ++hour) {
        rows.push_back({hour, 0.9 + (hour % 5) * 0.01, 200, 45.0 + 20 * std::sin(hour / 3.8), 200 + hour, 0.3});
    }
    return *makeEnergyMapData(rows);
}

Classification confirmedStage() {
    Classification c;
    c.state = ClassificationState::confirmed;
    c.stage = Stage::consistent60;
    c.dials.averageWPM = DialOutcome::met(63, 60);
    c.dials.accuracy = DialOutcome::met(0.96, 0.95);
    c.dials.rhythm = DialOutcome::met(0.35, 0.4);
    c.dials.window = DialOutcome::met(7, 5);
    c.dials.crater = DialOutcome::met(48, 45);
    return c;
}

// Renders `widget` once per iteration into a 2x image kept across frames,
// after `prepare`, whose work counts as part of the frame.
template <typename Prepare>
void renderFrames(benchmark::State& state, QWidget& widget, Prepare&& prepare) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double slowestMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        prepare();
        image.fill(Qt::black);
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        slowestMs = std::max(slowestMs,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_frame_ms"] = slowestMs;
}

void renderFrames(benchmark::State& state, QWidget& widget) {
    renderFrames(state, widget, [] {});
}

void InsightsTabFrame(benchmark::State& state) {
    InsightsSnapshot snapshot;
    for (const char* title : {"PERSONAL BEST", "MOMENTUM", "CONSISTENCY"}) {
        snapshot.insightCards.push_back({title, title, "trophy.fill", "A headline of two short lines at most.",
                                         "A subline.", "A message under it.", {}, {}});
    }
    snapshot.energyMap = fullDay();
    InsightsStore::Dependencies deps;
    deps.currentLayoutID = [] { return std::string("us"); };
    deps.delayTimer = std::make_unique<QtOneShotTimer>();
    deps.snapshotLoader = [snapshot](const std::string& layout, std::chrono::system_clock::time_point) {
        auto copy = snapshot;
        copy.layoutID = layout;
        return copy;
    };
    deps.runLoad = [](TaskPriority, std::function<void()> work) { work(); };
    deps.startObservation = [](std::function<void()>) { return ObservationHandle(); };
    auto store = InsightsStore::create(std::move(deps));
    CurrentStageStore stages(MainThreadExecutor::current());
    stages.setClassification(confirmedStage());
    stages.setRadarMetrics(RadarMetrics{6, 0.95, 0.12});
    QWidget host;
    host.resize(768, 452);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InsightsTab({.store = store,
                                       .stageStore = &stages,
                                       .isDatabaseReady = [] { return true; },
                                       .database = nullptr,
                                       .refreshRadarMetrics = {}}));
    host.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    renderFrames(state, host);
}

void ProductiveHourFrame(benchmark::State& state) {
    ProductiveHourCard card(fullDay(), 5);
    card.resize(379, 258);
    renderFrames(state, card);
}

// Each frame steps the hover fade of bar 7 a little further, as its animation would.
void ProductiveHourHoverFrame(benchmark::State& state) {
    ProductiveHourCard card(fullDay(), 5);
    card.resize(379, 258);
    auto* chart = card.chart();
    chart->setHoveredIndex(7);
    auto* fade = chart->findChild<QVariantAnimation*>();
    fade->pause();
    int step = 0;
    renderFrames(state, card, [&] {
        fade->setCurrentTime(1 + step++ % (fade->duration() - 1));
    });
}

void TypingCharacterFrame(benchmark::State& state) {
    TypingCharacterCard card(confirmedStage(), RadarMetrics{6, 0.95, 0.12});
    card.resize(379, 258);
    renderFrames(state, card);
}

void TypingCharacterGlowFrame(benchmark::State& state) {
    TypingCharacterCard card(confirmedStage(), RadarMetrics{6, 0.95, 0.12});
    card.resize(379, 258);
    int step = 0;
    renderFrames(state, card, [&] { card.radar()->setGlow(0.1 + (step++ % 9) * 0.1); });
}

void TypingCharacterNewInputs(benchmark::State& state) {
    TypingCharacterCard card(confirmedStage(), RadarMetrics{6, 0.95, 0.12});
    card.resize(379, 258);
    int step = 0;
    renderFrames(state, card,
                 [&] { card.setInputs(confirmedStage(), RadarMetrics{6, 0.9 + (step++ % 2) * 0.05, 0.12}); });
}

// The pointer moving within reach of the accuracy corner, its tooltip open.
void TypingCharacterPointerMove(benchmark::State& state) {
    TypingCharacterCard card(confirmedStage(), RadarMetrics{6, 0.95, 0.12});
    card.resize(379, 258);
    card.show();
    QApplication::processEvents();
    auto* radar = card.radar();
    const auto corner = axisPoint(RadarAxisID::accuracy, card.reading(RadarAxisID::accuracy).normalized,
                                  radar->centre().x(), radar->centre().y(), radar->radius());
    int step = 0;
    for (auto _ : state) {
        radar->pointerAt(QPointF(corner[0] + (step++ % 5), corner[1]));
        QApplication::processEvents();
    }
    radar->pointerLeft();
}

}  // namespace

BENCHMARK(InsightsTabFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ProductiveHourFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ProductiveHourHoverFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingCharacterFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingCharacterGlowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingCharacterNewInputs)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingCharacterPointerMove)->Unit(benchmark::kMicrosecond);
