// Baseline for the view benchmarks: the cost of one empty widget paint on a
// 2x image, which the component benchmarks are read against.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

static void BM_EmptyWidgetPaint2x(benchmark::State& state) {
    QWidget widget;
    widget.resize(320, 120);
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EmptyWidgetPaint2x);
