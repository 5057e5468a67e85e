// Painting the Insights tab at the window's size (768 x 452 pt, scale 2) with
// three cards, a full day of hours and a confirmed radar: one frame each.
//   InsightsTabFrame      the whole page
//   ProductiveHourFrame   the hour chart card alone, with a bar hovered
//   TypingCharacterFrame  the radar card alone
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include "app/InsightsStore.hpp"
#include "insights/CurrentStageStore.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/dashboard/InsightsTab.hpp"
#include "ui/dashboard/ProductiveHourCard.hpp"
#include "ui/dashboard/TypingCharacterCard.hpp"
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

QImage frame(QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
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
    for (auto _ : state) benchmark::DoNotOptimize(frame(host).constBits());
}

void ProductiveHourFrame(benchmark::State& state) {
    ProductiveHourCard card(fullDay(), 5);
    card.resize(379, 258);
    card.chart()->setHoveredIndex(7);
    for (auto _ : state) benchmark::DoNotOptimize(frame(card).constBits());
}

void TypingCharacterFrame(benchmark::State& state) {
    TypingCharacterCard card(confirmedStage(), RadarMetrics{6, 0.95, 0.12});
    card.resize(379, 258);
    for (auto _ : state) benchmark::DoNotOptimize(frame(card).constBits());
}

}  // namespace

BENCHMARK(InsightsTabFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(ProductiveHourFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingCharacterFrame)->Unit(benchmark::kMillisecond);
