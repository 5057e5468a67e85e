// The share image and the lookups behind application names and icons.
//   ShareImageRender        one 2400 x 1350 px share image, as the share menu makes it at a press
//   SpeedGaugePaint2x       one regular gauge paint at scale 2
//   AppNameFirstLookup      a name that is not cached yet: reads every desktop entry of the folder
//                           (arg: entries in the folder), so list redraws must stay on the cache
//   AppNameCached           the same name again, from the cache
//   AppIconCached           an icon from the cache
#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "ui/shared/AppIcons.hpp"
#include "ui/shared/ShareableInsightCardView.hpp"
#include "ui/shared/SpeedGaugeView.hpp"
#include "view_components/AppDisplayNames.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick;

// A folder of `count` desktop entries, removed at the end.
struct EntryFolder {
    explicit EntryFolder(int count) : path(fs::temp_directory_path() / ("tarnwick-bench-entries-" + std::to_string(count))) {
        fs::create_directories(path);
        for (int i = 0; i < count; ++i) {
            std::ofstream(path / ("org.example.App" + std::to_string(i) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=App " << i << "\nIcon=application-x-executable\n";
        }
    }
    ~EntryFolder() { fs::remove_all(path); }
    fs::path path;
};

void BM_ShareImageRender(benchmark::State& state) {
    const ShareableInsightCardView card(QStringLiteral("Personal best"), QStringLiteral("trophy.fill"),
                                        QStringLiteral("Your fastest day yet, four words a minute above the last best."),
                                        InsightShareEvidence{InsightShareEvidence::PersonalBest{92.4, 88, 4.4}},
                                        QStringLiteral("December 17, 2026"));
    for (auto _ : state) {
        const QImage image = card.renderImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ShareImageRender)->Unit(benchmark::kMillisecond);

void BM_SpeedGaugePaint2x(benchmark::State& state) {
    SpeedGaugeView gauge;
    gauge.setValues(72, 20, 120);
    gauge.resize(240, gauge.sizeHint().height());
    QImage image(gauge.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        gauge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SpeedGaugePaint2x)->Unit(benchmark::kMicrosecond);

void BM_AppNameFirstLookup(benchmark::State& state) {
    const EntryFolder folder(int(state.range(0)));
    auto applications = std::make_shared<DesktopEntryApplications>(std::vector<fs::path>{folder.path});
    for (auto _ : state) {
        AppDisplayNames names(applications, ApplicationIdTable::desktopIds);  // a fresh, empty cache
        benchmark::DoNotOptimize(names.appDisplayName("org.example.App7"));
    }
}
BENCHMARK(BM_AppNameFirstLookup)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_AppNameCached(benchmark::State& state) {
    const EntryFolder folder(500);
    AppDisplayNames names(std::make_shared<DesktopEntryApplications>(std::vector<fs::path>{folder.path}),
                          ApplicationIdTable::desktopIds);
    names.appDisplayName("org.example.App7");
    for (auto _ : state) benchmark::DoNotOptimize(names.appDisplayName("org.example.App7"));
}
BENCHMARK(BM_AppNameCached);

void BM_AppIconCached(benchmark::State& state) {
    const EntryFolder folder(500);
    AppDisplayNames names(std::make_shared<DesktopEntryApplications>(std::vector<fs::path>{folder.path}),
                          ApplicationIdTable::desktopIds);
    AppIcons icons(names);
    icons.appIcon("org.example.App7");
    for (auto _ : state) benchmark::DoNotOptimize(icons.appIcon("org.example.App7").cacheKey());
}
BENCHMARK(BM_AppIconCached);

}  // namespace
