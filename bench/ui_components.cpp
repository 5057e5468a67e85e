// One paint of each shared component, and one frame of the skeleton shimmer, on a
// 2x image (read against bench/ui_smoke's empty widget). A frame must stay well
// under 16 ms.
#include <benchmark/benchmark.h>

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <functional>
#include <memory>

#include "ui/shared/Buttons.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace {

void paintLoop(benchmark::State& state, QWidget& widget) {
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) layout->activate();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    widget.render(&image);  // warm caches (symbols, shadow) as a shown view would
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

template <typename Make>
void BM_Paint(benchmark::State& state, Make make) {
    std::unique_ptr<QWidget> widget = make();
    paintLoop(state, *widget);
}

std::unique_ptr<QWidget> glassCard() {
    auto card = std::make_unique<tarnwick::GlassCard>(tarnwick::tokens::teal());
    card->contentLayout()->addWidget(new tarnwick::CardHeader(QStringLiteral("Accuracy"), tarnwick::tokens::white60(),
                                                              new tarnwick::StatusBadge(QStringLiteral("Live"),
                                                                                        QStringLiteral("bolt.fill"),
                                                                                        tarnwick::tokens::teal())));
    card->resize(320, 160);
    return card;
}

std::unique_ptr<QWidget> statusBadge() {
    auto badge = std::make_unique<tarnwick::StatusBadge>(QStringLiteral("Paused"), QStringLiteral("hand.raised.fill"),
                                                         tarnwick::tokens::orange());
    badge->resize(badge->sizeHint());
    return badge;
}

std::unique_ptr<QWidget> skeletonRow() {
    auto row = std::make_unique<tarnwick::SkeletonRow>(QStringLiteral("1"), QStringLiteral("42%"), false);
    row->resize(360, row->sizeHint().height());
    return row;
}

std::unique_ptr<QWidget> floatingChip() {
    auto chip = std::make_unique<tarnwick::GlassFloatingChip>(0.2);
    chip->contentLayout()->addWidget(new QLabel(QStringLiteral("Saved")));
    chip->resize(260, chip->sizeHint().height());
    return chip;
}

std::unique_ptr<QWidget> actionButton() {
    auto button = std::make_unique<tarnwick::ActionButton>(
        tarnwick::ActionButton::Content{QStringLiteral("Start Training"), QStringLiteral("play.fill"),
                                        tarnwick::ActionButtonStyle::primary, QStringLiteral("12 words"),
                                        QStringLiteral("Ctrl+T")},
        false, std::function<void()>{});
    button->resize(280, button->sizeHint().height());
    button->hover().setHovered(true, false);
    return button;
}

std::unique_ptr<QWidget> copyButton() {
    auto button = std::make_unique<tarnwick::CopyImageButton>(tarnwick::CopyState::idle,
                                                              tarnwick::ActionButtonStyle::primary,
                                                              std::function<void()>{});
    button->resize(button->sizeHint());
    return button;
}

std::unique_ptr<QWidget> tintedPill() {
    auto pill = std::make_unique<tarnwick::TWTintedPill>(tarnwick::tokens::teal(), tarnwick::TWPillShape::capsule,
                                                         tarnwick::TWPillStrength::standard, true);
    pill->resize(90, 22);
    return pill;
}

std::unique_ptr<QWidget> statDetailRow() {
    auto row = std::make_unique<tarnwick::StatDetailRow>(
        tarnwick::StatDetailRow::Pair{QStringLiteral("Avg"), QStringLiteral("62 WPM"), false},
        tarnwick::StatDetailRow::Pair{QStringLiteral("Best"), QStringLiteral("88 WPM"), true});
    row->resize(260, row->heightForWidth(260));
    return row;
}

std::unique_ptr<QWidget> trendLabel() {
    auto label = std::make_unique<tarnwick::TrendComparisonLabel>(
        tarnwick::TrendComparison{4.6, true, "vs yesterday", "WPM", std::nullopt, std::nullopt});
    label->resize(label->sizeHint());
    return label;
}

// One shimmer frame: every row of a loading list repainted at a new phase.
void BM_ShimmerFrame12Rows2x(benchmark::State& state) {
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    std::vector<tarnwick::SkeletonRow*> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back(new tarnwick::SkeletonRow(QString::number(i + 1), QStringLiteral("--"), i % 3 == 2));
        layout->addWidget(rows.back());
    }
    list.resize(360, 12 * 40);
    layout->activate();
    QImage image(list.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    double phase = 0;
    for (auto _ : state) {
        phase = phase + 1.0 / 72.0 >= 1.0 ? 0.0 : phase + 1.0 / 72.0;  // 30 fps over a 2.4 s sweep
        for (tarnwick::SkeletonRow* row : rows) row->setPhaseForTesting(phase);
        image.fill(Qt::transparent);
        list.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ContinuousRoundedRectPath(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnwick::continuousRoundedRect(QRectF(0, 0, 320, 160), 12));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Paint, GlassCardWithHeaderAndBadge2x, glassCard)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, StatusBadge2x, statusBadge)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, SkeletonRow2x, skeletonRow)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, GlassFloatingChip2x, floatingChip)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, ActionButtonHovered2x, actionButton)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, CopyImageButton2x, copyButton)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, TintedPill2x, tintedPill)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, StatDetailRow2x, statDetailRow)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Paint, TrendComparisonLabel2x, trendLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShimmerFrame12Rows2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContinuousRoundedRectPath)->Unit(benchmark::kMicrosecond);

namespace {
// The cost under every component: one continuous-corner fill at 2x, translucent
// (Qt's raster engine hands its spans to the GUI thread pool) and opaque.
void BM_ContinuousRectFill2x(benchmark::State& state) {
    QImage image(180, 44, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    const QPainterPath path = tarnwick::continuousRoundedRect(QRectF(0, 0, 90, 22), 4);
    const QColor color = state.range(0) ? tarnwick::tokens::teal() : tarnwick::tokens::teal15();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, color);
    }
}
}  // namespace
BENCHMARK(BM_ContinuousRectFill2x)->ArgName("opaque")->Arg(0)->Arg(1);
