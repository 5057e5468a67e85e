// Frames of the tray popup, rendered at a device pixel ratio of 2 as a window
// would, in both schemes; the popup rebuilt after a figure changed and drawn;
// and the tray icon redrawn for a new figure. A frame budget at 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "menu_bar/MenuBarWPMProvider.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "ui/menu_bar/MenuBarController.hpp"
#include "ui/menu_bar/MenuBarView.hpp"
#include "view_components/FloatingPanelWindow.hpp"
#include "view_components/StatusChipCenter.hpp"

using namespace tarnwick;

namespace {

// A provider that is never started (no database): the popup shows "--".
std::unique_ptr<MenuBarWPMProvider> idleProvider() {
    MenuBarWPMProvider::Dependencies deps;
    deps.layoutIDProvider = [] { return std::string("us"); };
    deps.makeTimer = [] { return std::unique_ptr<OneShotTimer>(); };
    return std::make_unique<MenuBarWPMProvider>(std::move(deps));
}

MenuBarView::Dependencies popupDependencies(MenuBarWPMProvider& provider, StatusChipCenter& chips) {
    MenuBarView::Dependencies deps;
    deps.wpmProvider = &provider;
    deps.statusChips = &chips;
    return deps;
}

KeyStat keyRow(std::int64_t code, const char* text, double mastery) {
    KeyStat row;
    row.keyChar = text;
    row.keycode = code;
    row.totalPresses = 40;
    row.masteryScore = mastery;
    return row;
}

void fill(MenuBarView& view, std::int64_t correct) {
    DailyStat row;
    row.totalWords = 200;
    row.correctWords = correct;
    view.figures().applyTodayStats({row, CorrectionTimeAnalyzer::Cost{200'000, 3, 60'000}});
    namespace K = VirtualKeyCode;
    view.figures().applyWeakKeys({keyRow(K::a, "a", 37.9), keyRow(K::s, "s", 52), keyRow(K::r, "r", 61)});
}

QImage frameFor(const QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    return image;
}

}  // namespace

static void BM_MenuBarPopupFrame(benchmark::State& state) {
    auto provider = idleProvider();
    StatusChipCenter chips;
    MenuBarView view(popupDependencies(*provider, chips), state.range(0) != 0);
    fill(view, 190);
    QCoreApplication::processEvents();
    view.adjustSize();
    QImage image = frameFor(view);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MenuBarPopupFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_MenuBarPopupRebuildAndFrame(benchmark::State& state) {
    auto provider = idleProvider();
    StatusChipCenter chips;
    MenuBarView view(popupDependencies(*provider, chips), true);
    QImage image = frameFor(view);
    std::int64_t correct = 100;
    for (auto _ : state) {
        fill(view, ++correct % 200);
        QCoreApplication::processEvents();  // the rebuild runs from the event loop
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MenuBarPopupRebuildAndFrame)->Unit(benchmark::kMillisecond);

static void BM_MenuBarIconRedraw(benchmark::State& state) {
    int wpm = 0;
    for (auto _ : state) {
        QIcon icon(QPixmap::fromImage(MenuBarController::renderIcon(++wpm % 200)));
        benchmark::DoNotOptimize(icon.cacheKey());
    }
}
BENCHMARK(BM_MenuBarIconRedraw)->Unit(benchmark::kMicrosecond);
