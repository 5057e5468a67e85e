// Painting one Trends chart card: a week, a quarter and ten years of daily
// points (the "All" range), fully drawn and with a point hovered. A frame has
// 16 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "ui/trends/TrendChartCard.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {
namespace {

std::vector<ChartPoint> benchSeries(int count) {
    std::vector<ChartPoint> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) points.push_back({i, "03-05", 90 + 5 * std::sin(i * 0.37) + (i % 7) * 0.2});
    return points;
}

void paintCard(benchmark::State& state) {
    setMotionReducedForTesting(true);
    TrendChartCard card({QStringLiteral("Accuracy"), benchSeries(int(state.range(0))), QColor(56, 178, 172), 83,
                         97, QStringLiteral("%"), false, {}});
    card.resize(382, 207);  // a quarter of the tab
    card.show();
    if (state.range(1)) card.setHoverIndexForTesting(int(state.range(0)) / 2);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        card.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["points"] = double(state.range(0));
    setMotionReducedForTesting(std::nullopt);
}

BENCHMARK(paintCard)->ArgsProduct({{8, 91, 3650}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
