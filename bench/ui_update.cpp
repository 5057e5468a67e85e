// The update window's paint at 2x.
#include <benchmark/benchmark.h>

#include <QImage>

#include "ui/update/UpdateWindow.hpp"

static void BM_UpdateWindowPaint2x(benchmark::State& state) {
    tarnwick::UpdateWindow window;
    window.showAvailable(QStringLiteral("1.4"), QStringLiteral("1.3.2"));
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_UpdateWindowPaint2x);
