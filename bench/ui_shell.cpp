// The main window's shell: one frame of the whole window (toolbar with a
// chip, sidebar rail, tab placeholder, backgrounds) at a device pixel ratio of
// 2, with the slowest frame reported against the 16.7 ms budget of 60 Hz; and
// a tab switch from the selection to the new tab's first painted frame; and
// the window's share of start-up, from building it to its first dashboard frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/Motion.hpp"
#include "view_components/StatusChipCenter.hpp"

using namespace tarnwick;

namespace {

struct BenchShell {
    StatusChipCenter chips;
    MainWindowNavigationState navigation;
    DashboardToolbarCoordinator toolbar;
    MainWindow window;
    ContentView* content;
    ScopedConnection follow;

    BenchShell() {
        setMotionReducedForTesting(true);
        window.showStatusChips(chips);
        window.setToolbarCoordinator(toolbar);
        ContentView::Dependencies deps;
        deps.navigation = &navigation;
        deps.toolbarCoordinator = &toolbar;
        deps.isStartupReady = [](std::function<void(bool)> answer) { answer(false); };
        content = new ContentView(std::move(deps));
        window.setContent(content);
        follow = navigation.selectedTabChanged.connect(
            [this](SidebarTab) { window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation)); });
        window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        StatusChip chip;
        chip.id = "capture";
        chip.text = "Capture paused";
        chip.icon = "exclamationmark.triangle.fill";
        chip.weight = StatusChip::Weight::action;
        chip.priority = 100;
        chips.post(chip);
        window.show();
        QApplication::processEvents();
    }
    ~BenchShell() { setMotionReducedForTesting(std::nullopt); }
};

void BM_ShellFramePaint2x(benchmark::State& state) {
    BenchShell shell;
    QImage image(shell.window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    shell.window.render(&image);  // the backgrounds' caches are built once per size
    double slowestMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::transparent);
        shell.window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        slowestMs = std::max(slowestMs,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_frame_ms"] = slowestMs;
}
BENCHMARK(BM_ShellFramePaint2x)->Unit(benchmark::kMillisecond);

// Selection through the sidebar's binding, the new tab's view built, the
// toolbar and surface updated, and the window's frame painted.
void BM_TabSwitchToFirstFrame(benchmark::State& state) {
    BenchShell shell;
    QImage image(shell.window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    const auto select = shell.content->selectedTabBinding();
    std::size_t next = 1;
    double slowestMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        select.set(allSidebarTabs[next]);
        next = (next + 1) % allSidebarTabs.size();
        QApplication::processEvents();
        shell.window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        slowestMs = std::max(slowestMs,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["slowest_switch_ms"] = slowestMs;
}
BENCHMARK(BM_TabSwitchToFirstFrame)->Unit(benchmark::kMillisecond);

// What the window adds to start-up once the chain has run: the window, its
// toolbar and the dashboard's content view built, shown and painted once.
void BM_WindowToFirstDashboardFrame(benchmark::State& state) {
    setMotionReducedForTesting(true);
    for (auto _ : state) {
        StatusChipCenter chips;
        MainWindowNavigationState navigation;
        DashboardToolbarCoordinator toolbar;
        MainWindow window;
        window.showStatusChips(chips);
        window.setToolbarCoordinator(toolbar);
        ContentView::Dependencies deps;
        deps.navigation = &navigation;
        deps.toolbarCoordinator = &toolbar;
        deps.isStartupReady = [](std::function<void(bool)> answer) { answer(true); };
        window.setContent(new ContentView(std::move(deps)));
        window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        window.show();
        QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        window.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    setMotionReducedForTesting(std::nullopt);
}
BENCHMARK(BM_WindowToFirstDashboardFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
