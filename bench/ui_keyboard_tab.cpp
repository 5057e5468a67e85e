// Painting the Keyboard tab at the window's size (768 x 452 pt, scale 2) with
// every letter and digit filled and E selected: one frame each.
//   KeyboardTabFrame   the whole page: heat map and key details
//   HeatMapFrame       the heat map alone, its ripple settled
//   HeatMapRelabelFrame  the same after its keys changed (new figures, Shift or
//                      keymap), so the keys at rest are drawn again
//   RippleFrame        the heat map at the start of its appear ripple
//   MovementCardFrame  the key-pair movement card with its expected key breathing
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QEventLoop>
#include <QTimer>

#include "capture/InputSourceManager.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "ui/keyboard/BigramVizCard.hpp"
#include "ui/keyboard/KeyboardTab.hpp"

namespace {

using namespace tarnwick;

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QImage frame(QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// A filled tab over a store whose loads run at once.
struct FilledTab {
    FakeInputSourceMonitor monitor;
    std::shared_ptr<InputSourceManager> inputSources;
    std::shared_ptr<KeyboardStore> store;
    std::unique_ptr<KeyboardTab> tab;

    FilledTab() {
        inputSources = InputSourceManager::create(monitor, MainThreadExecutor::current());
        InputSourceManager::installShared(inputSources);
        std::vector<KeyStat> rows;
        const auto* layout = inputSources->layoutData().get();
        for (std::uint16_t code = 0; code < 51; ++code) {
            const auto label = InputSourceManager::translateKeycode(layout, code, 0);
            if (!label || label->empty()) continue;
            KeyStat stat;
            stat.keyChar = *label;
            stat.keycode = code;
            stat.totalPresses = 40 + code * 7;
            stat.correctPresses = stat.totalPresses - code % 9;
            stat.masteryScore = 40 + (code * 13) % 60;
            stat.inputSourceId = inputSources->currentLayoutID();
            rows.push_back(stat);
        }
        KeyboardStore::Dependencies deps;
        deps.currentLayoutID = [this] { return inputSources->currentLayoutID(); };
        deps.isISO = [this] { return inputSources->isISO(); };
        deps.keyLabel = [this](std::uint16_t code, bool shifted) {
            return InputSourceManager::translateKeycode(inputSources->layoutData().get(), code,
                                                        shifted ? TranslationModifiers::shift : 0)
                .value_or(std::string());
        };
        deps.runInBackground = [](std::function<void()> job) { job(); };
        deps.readCache = [](DatabaseManager*, const std::string&) { return std::optional<std::string>(); };
        deps.writeCache = [](DatabaseManager*, const std::string&, const std::string&) {};
        deps.statsLoader = [rows](DatabaseManager*, const std::string&, KeyboardStore::RefreshReason,
                                  std::stop_token) { return rows; };
        store = KeyboardStore::create(std::move(deps));
        tab = std::make_unique<KeyboardTab>(store);
        tab->resize(768, 452);
        tab->show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        wait(600);  // the ripple
        tab->selectKeycode(14);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ~FilledTab() {
        tab.reset();
        InputSourceManager::installShared(nullptr);
    }
};

void KeyboardTabFrame(benchmark::State& state) {
    FilledTab filled;
    for (auto _ : state) benchmark::DoNotOptimize(frame(*filled.tab).constBits());
}

void HeatMapFrame(benchmark::State& state) {
    FilledTab filled;
    for (auto _ : state) benchmark::DoNotOptimize(frame(*filled.tab->heatMap()).constBits());
}

void HeatMapRelabelFrame(benchmark::State& state) {
    FilledTab filled;
    for (auto _ : state) {
        filled.tab->heatMap()->relabel();
        benchmark::DoNotOptimize(frame(*filled.tab->heatMap()).constBits());
    }
}

void RippleFrame(benchmark::State& state) {
    FilledTab filled;
    for (auto _ : state) {
        filled.tab->heatMap()->replayRipple();
        benchmark::DoNotOptimize(frame(*filled.tab->heatMap()).constBits());
    }
}

void MovementCardFrame(benchmark::State& state) {
    BigramVizCard card({"e", "r", FingerID::leftMiddle, FingerID::leftIndex, BigramMovementType::roll});
    card.resize(340, 300);
    card.show();
    wait(300);
    for (auto _ : state) benchmark::DoNotOptimize(frame(card).constBits());
}

}  // namespace

BENCHMARK(KeyboardTabFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(HeatMapFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(HeatMapRelabelFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(RippleFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(MovementCardFrame)->Unit(benchmark::kMillisecond);
