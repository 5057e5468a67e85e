// Paint cost of the floating tooltip, a hover panel and the About sheet on a
// 2x image (one frame each; a frame has 16 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/TooltipContent.hpp"

namespace {

void paintTwice(benchmark::State& state, QWidget& widget) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

const QString kLongTooltip = QStringLiteral(
    "Words per minute over the last seven days, counted from every word you typed in any application. Corrections "
    "count against accuracy but not against speed.");

}  // namespace

static void BM_TooltipShortPaint2x(benchmark::State& state) {
    tarnwick::TooltipContent tip(QStringLiteral("Accuracy"), std::nullopt);
    tip.resize(tip.sizeHint());
    paintTwice(state, tip);
}
BENCHMARK(BM_TooltipShortPaint2x)->Unit(benchmark::kMicrosecond);

static void BM_TooltipLongWithCopyPathPaint2x(benchmark::State& state) {
    tarnwick::TooltipContent tip(kLongTooltip, QStringLiteral("/opt/tarnwick/bin/tarnwick"));
    tip.resize(tip.sizeHint());
    paintTwice(state, tip);
}
BENCHMARK(BM_TooltipLongWithCopyPathPaint2x)->Unit(benchmark::kMicrosecond);

// Building and hosting a new tooltip, as entering an anchor with a new text does.
static void BM_TooltipBuildAndHost(benchmark::State& state) {
    tarnwick::FloatingPanel panel;
    for (auto _ : state) {
        benchmark::DoNotOptimize(panel.setContent(new tarnwick::TooltipContent(kLongTooltip, std::nullopt)));
    }
}
BENCHMARK(BM_TooltipBuildAndHost)->Unit(benchmark::kMicrosecond);

static void BM_HoverPanelPaint2x(benchmark::State& state) {
    tarnwick::FloatingPanel panel;
    auto* content = new QLabel(QStringLiteral("Editor: 1,204 words, 96.2% accurate"));
    content->setFixedSize(240, 90);
    const auto size = panel.setContent(content);
    panel.resize(int(size->width), int(size->height));
    paintTwice(state, panel);
}
BENCHMARK(BM_HoverPanelPaint2x)->Unit(benchmark::kMicrosecond);

static void BM_InfoIconPaint2x(benchmark::State& state) {
    tarnwick::InfoTooltip icon(QStringLiteral("Accuracy"));
    paintTwice(state, icon);
}
BENCHMARK(BM_InfoIconPaint2x)->Unit(benchmark::kMicrosecond);

static void BM_AboutSheetPaint2x(benchmark::State& state) {
    QWidget window;
    window.resize(1100, 720);
    tarnwick::AboutSheet sheet(&window, tarnwick::AboutSheet::bundledNotice());
    sheet.setGeometry(window.rect());
    sheet.show();
    paintTwice(state, sheet);
}
BENCHMARK(BM_AboutSheetPaint2x)->Unit(benchmark::kMicrosecond);
