// Painting the Settings tab at the window's content size (760 x 1100 pt,
// scale 2), every card built over the registered defaults: one frame each.
// Its budget is one frame at 60 Hz (16 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

#include "settings/SettingsStore.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "ui/settings/SettingsTab.hpp"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;

void SettingsTabFrame(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-settings-tab-" + std::to_string(::getpid()));
    {
        Preferences preferences(dir / "preferences.json");
        NotificationCenter notifications;
        SettingsStore::registerDefaults(preferences);
        SettingsStore::Dependencies storeDeps;
        storeDeps.preferences = &preferences;
        storeDeps.notifications = &notifications;
        SettingsStore store(std::move(storeDeps));
        SettingsTab::Dependencies deps;
        deps.store = &store;
        deps.preferences = &preferences;
        deps.isCaptureTrusted = [] { return true; };
        SettingsTab tab(std::move(deps));
        tab.resize(760, 1100);
        tab.show();
        QApplication::processEvents();
        QImage image(tab.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // Argument 1: the children only, as a window's backing store repaints
        // them over the window's own background.
        const auto flags = state.range(0) == 1 ? QWidget::RenderFlags(QWidget::DrawChildren)
                                               : QWidget::DrawWindowBackground | QWidget::DrawChildren;
        for (auto _ : state) {
            image.fill(Qt::black);
            tab.render(&image, QPoint(), QRegion(), flags);
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
BENCHMARK(SettingsTabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
