#include "ui/insights/ProductiveHourCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <cstdio>

#include "ui/insights/InsightCardViews.hpp"
#include "ui/shared/ChartTooltipAnchor.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

constexpr double kValueAxisWidth = 30;  // the leading value labels; the pointer ignores it
constexpr double kHourAxisHeight = 14;
constexpr double kTopInset = 4;
constexpr double kBarWidthShare = 0.6;
constexpr double kStubHeight = 0.3;  // in speed units
constexpr qreal kBarRadius = 2;
constexpr int kFootnoteMaxHours = 7;
constexpr int kHoverMs = 150;

QString chartText(const std::string& text) { return QString::fromStdString(text); }

QString upperHour(int hour) { return chartText(hourLabel(hour)).toUpper(); }

QString wholeText(double value) { return QString::number(static_cast<long long>(std::trunc(value))); }

QString formatFigure(const char* pattern, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return QString::fromLatin1(buffer);
}

QLabel* chartLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* l = new QLabel(text);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// A soft glow around `shape`: rings of fading colour out to `radius`.
void paintGlow(QPainter& painter, const QRectF& rect, const QColor& color, double radius) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const int rings = std::max(1, static_cast<int>(radius));
    for (int i = 1; i <= rings; ++i) {
        QColor ring = color;
        ring.setAlphaF(color.alphaF() * (1.0 - double(i) / (rings + 1)) * 0.5);
        painter.setPen(QPen(ring, 1));
        const double grow = i - 0.5;
        painter.drawPath(continuousRoundedRect(rect.adjusted(-grow, -grow, grow, grow), kBarRadius + grow));
    }
    painter.restore();
}

QWidget* peakBadge(const QString& caption, double wpm, const QColor& numberColor) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(chartLabel(caption, tokens::system10Medium(), tokens::white40()), 0, Qt::AlignRight);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(3);
    figures->addWidget(chartLabel(wholeText(wpm), tokens::mono14Bold(), numberColor), 0, Qt::AlignBaseline);
    figures->addWidget(chartLabel(QStringLiteral("WPM"), tokens::system9Regular(), tokens::white40()), 0,
                       Qt::AlignBaseline);
    column->addLayout(figures);
    column->setAlignment(figures, Qt::AlignRight);
    return box;
}

}  // namespace

EnergyZoneLook energyZoneLook(EnergyZone zone) {
    switch (zone) {
        case EnergyZone::peak: return {"Peak", tokens::tealLight(), tokens::tealLight()};
        case EnergyZone::normal: return {"Normal", tokens::withOpacity(tokens::teal(), 0.6), tokens::teal()};
        case EnergyZone::moderate: return {"Below Avg", tokens::yellow(), tokens::yellow()};
        case EnergyZone::fatigue: return {"Low Energy", tokens::orange(), tokens::orange()};
    }
    return {"Normal", tokens::teal(), tokens::teal()};
}

ProductiveHourChart::ProductiveHourChart(EnergyMapData data, int dayStartHour, QWidget* parent)
    : QWidget(parent),
      data_(std::move(data)),
      slots_(hourSlots(data_.hourlyBuckets, dayStartHour)),
      domain_(valueDomain(data_.hourlyBuckets)),
      ticks_(valueTicks(domain_)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(40);
    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        emphasis_ = value.toReal();
        if (emphasis_ <= 0 && !hoveredIndex_) emphasizedIndex_.reset();
        update();
    });
    anchor_ = new ChartTooltipAnchor(
        this, QStringLiteral("productiveHourMap"),
        [this](QPointF local, QRectF bounds) {
            setHoveredIndex(slotIndex(slots_, local.x() - bounds.left(), bounds.width()));
            return hoveredIndex_;
        },
        [this](int index) { return makeTooltip(index); }, [this] { setHoveredIndex(std::nullopt); });
}

void ProductiveHourChart::setHoveredIndex(std::optional<int> index) {
    if (hoveredIndex_ == index) return;
    hoveredIndex_ = index;
    if (index) emphasizedIndex_ = index;
    const qreal target = index ? 1.0 : 0.0;
    hoverAnimation_->stop();
    const int duration = motionDuration(kHoverMs);
    if (duration <= 0) {
        emphasis_ = target;
        if (!index) emphasizedIndex_.reset();
        update();
        return;
    }
    hoverAnimation_->setStartValue(emphasis_);
    hoverAnimation_->setEndValue(target);
    hoverAnimation_->setDuration(duration);
    hoverAnimation_->start();
}

QWidget* ProductiveHourChart::makeTooltip(int index) const {
    if (index < 0 || index >= static_cast<int>(slots_.size()) || !slots_[index].bucket) return new QWidget;
    return new ProductiveHourTooltip(*slots_[index].bucket, data_.overallAverage);
}

QRectF ProductiveHourChart::plotRect() const {
    return QRectF(kValueAxisWidth, kTopInset, std::max(0.0, width() - kValueAxisWidth),
                  std::max(0.0, height() - kTopInset - kHourAxisHeight));
}

double ProductiveHourChart::yFor(double value) const {
    const QRectF plot = plotRect();
    const double span = domain_.upper - domain_.lower;
    if (span <= 0) return plot.bottom();
    return plot.bottom() - (value - domain_.lower) / span * plot.height();
}

QRectF ProductiveHourChart::barRect(int index) const {
    const QRectF plot = plotRect();
    const double slotWidth = plot.width() / std::max<std::size_t>(slots_.size(), 1);
    const double barWidth = slotWidth * kBarWidthShare;
    const double left = plot.left() + slotWidth * index + (slotWidth - barWidth) / 2;
    const auto& bucket = slots_[static_cast<std::size_t>(index)].bucket;
    const double top = yFor(bucket ? bucket->wpm : domain_.lower + kStubHeight);
    return QRectF(left, top, barWidth, std::max(plot.bottom() - top, 0.5));
}

// The chart at rest and with one bar fully emphasised are cached pictures.
// Everything the hover look changes (bar opacities, the glow's strength) is
// linear in the emphasis, so a frame of the fade is the two pictures mixed.
void ProductiveHourChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize area = size();
    // The target's scale, not the widget's: rendered into a 2x image, a widget
    // still reports ratio 1.
    const qreal ratio = std::max(std::abs(painter.deviceTransform().m11()), 1.0);
    const auto drawRest = [&](QPainter& target) {
        restLayer_.draw(target, area, ratio, 0, [this](QPainter& layer) {
            ++layerPaintCount_;
            paintChart(layer, std::nullopt, 0);
        });
    };
    const auto drawEmphasized = [&](QPainter& target) {
        const int index = *emphasizedIndex_;
        emphasizedLayer_.draw(target, area, ratio, quint64(index), [this, index](QPainter& layer) {
            ++layerPaintCount_;
            paintChart(layer, index, 1);
        });
    };
    if (!emphasizedIndex_ || emphasis_ <= 0) {
        drawRest(painter);
    } else if (emphasis_ >= 1) {
        drawEmphasized(painter);
    } else {
        drawMixed(painter, area, ratio, emphasis_, drawRest, drawEmphasized);
    }
}

void ProductiveHourChart::paintChart(QPainter& painter, std::optional<int> emphasized, qreal emphasis) const {
    paintGrid(painter);
    paintBars(painter, emphasized, emphasis);
    paintHourLabels(painter);
}

void ProductiveHourChart::paintGrid(QPainter& painter) const {
    const QRectF plot = plotRect();
    painter.setFont(tokens::system9Regular());
    for (double tick : ticks_) {
        const double y = yFor(tick);
        painter.setPen(QPen(tokens::white06(), 0.5));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(0, y - 7, kValueAxisWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter, wholeText(tick));
    }
}

void ProductiveHourChart::paintBars(QPainter& painter, std::optional<int> emphasizedIndex, qreal emphasis) const {
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const auto& slot = slots_[static_cast<std::size_t>(i)];
        const QRectF bar = barRect(i);
        const auto path = continuousRoundedRect(bar, kBarRadius);
        if (!slot.bucket) {
            painter.fillPath(path, tokens::white06());
            continue;
        }
        const auto look = energyZoneLook(slot.bucket->zone);
        const bool emphasized = emphasizedIndex == i && emphasis > 0;
        const bool dimmed = emphasizedIndex && !emphasized;
        if (emphasized) {
            paintGlow(painter, bar, tokens::withOpacity(look.barFill, 0.4 * emphasis), 6);
        } else if (slot.hour == data_.peakHour) {
            paintGlow(painter, bar, tokens::withOpacity(tokens::tealLight(), 0.2), 8);
        }
        painter.fillPath(path, dimmed ? tokens::withOpacity(look.barFill, 1.0 - 0.7 * emphasis) : look.barFill);
    }
}

void ProductiveHourChart::paintHourLabels(QPainter& painter) const {
    const QRectF plot = plotRect();
    const double slotWidth = plot.width() / std::max<std::size_t>(slots_.size(), 1);
    painter.setFont(tokens::system9Regular());
    painter.setPen(tokens::white40());
    for (int index : hourAxisLabels(static_cast<int>(slots_.size()))) {
        const double centre = plot.left() + slotWidth * (index + 0.5);
        painter.drawText(QRectF(centre - 20, plot.bottom() + 2, 40, kHourAxisHeight - 2), Qt::AlignCenter,
                         chartText(hourLabel(slots_[static_cast<std::size_t>(index)].hour)));
    }
}

ProductiveHourTooltip::ProductiveHourTooltip(EnergyMapData::HourBucket bucket, double overallAverage, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(kWidth);
    const auto look = energyZoneLook(bucket.zone);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new DotView(look.tooltipColor, 7), 0, Qt::AlignVCenter);
    header->addWidget(chartLabel(upperHour(bucket.hour), tokens::system12Semibold(), tokens::white95()), 1);
    column->addLayout(header);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette hairline = divider->palette();
    hairline.setColor(QPalette::Window, tokens::white06());
    divider->setPalette(hairline);
    column->addWidget(divider);

    auto row = [column](const QString& name, std::vector<QWidget*> values) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* caption = chartLabel(name, tokens::system10Medium(), tokens::white40());
        caption->setFixedWidth(58);
        line->addWidget(caption, 0, Qt::AlignVCenter);
        auto* valueRow = new QHBoxLayout;
        valueRow->setSpacing(4);
        for (auto* value : values) valueRow->addWidget(value, 0, Qt::AlignVCenter);
        line->addLayout(valueRow);
        line->addStretch(1);
        column->addLayout(line);
    };

    std::vector<QWidget*> speed{chartLabel(wholeText(bucket.wpm) + QStringLiteral(" WPM"), tokens::mono11Medium(),
                                      look.tooltipColor)};
    if (overallAverage > 0) {
        const double delta = bucket.wpm - overallAverage;
        const QString arrow = delta >= 0 ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
        speed.push_back(chartLabel(arrow + QStringLiteral(" ") + wholeText(std::abs(delta / overallAverage) * 100) +
                                  QStringLiteral("%"),
                              tokens::mono10Semibold(), delta >= 0 ? tokens::teal() : tokens::orange()));
    }
    row(QStringLiteral("Speed"), speed);
    row(QStringLiteral("Accuracy"), {chartLabel(formatFigure("%.1f%%", bucket.accuracy * 100), tokens::mono11Medium(),
                                           tokens::white95())});
    row(QStringLiteral("Words"), {chartLabel(QString::number(bucket.wordCount), tokens::mono11Medium(), tokens::white95())});
    const double steadiness = std::max(1 - bucket.rhythmCV, 0.0);
    row(QStringLiteral("Rhythm"), {chartLabel(formatFigure("%.0f%%", steadiness * 100), tokens::mono11Medium(),
                                         steadiness > 0.7 ? tokens::teal() : tokens::yellow())});
    row(QStringLiteral("Zone"), {chartLabel(QString::fromLatin1(look.label), tokens::system11Medium(), look.tooltipColor),
                                 new DotView(look.tooltipColor, 5)});
}

ProductiveHourCard::ProductiveHourCard(EnergyMapData data, int dayStartHour, QWidget* parent)
    : GlassCard(std::nullopt, parent) {
    auto* column = contentLayout();
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(new CardHeader(QStringLiteral("MOST PRODUCTIVE HOURS"), tokens::white60()), 0, Qt::AlignTop);
    header->addStretch(1);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(16);
    badges->addWidget(peakBadge(QStringLiteral("PEAK ") + upperHour(data.peakHour), data.peakWpm, tokens::teal()));
    badges->addWidget(peakBadge(QStringLiteral("LOW ") + upperHour(data.lowHour), data.lowWpm, tokens::orange()));
    header->addLayout(badges);
    column->addLayout(header);

    const int activeHours = data.activeHourCount;
    setAccessibleName(QStringLiteral("Productive hour map. Peak at ") + chartText(hourLabel(data.peakHour)) +
                      QStringLiteral(", ") + wholeText(data.peakWpm) + QStringLiteral(" WPM."));
    chart_ = new ProductiveHourChart(std::move(data), dayStartHour);
    column->addWidget(chart_, 1);
    if (activeHours <= kFootnoteMaxHours) {
        footnote_ = chartLabel(QStringLiteral("Data from ") + QString::number(activeHours) + QStringLiteral(" active hours"),
                          tokens::system10Medium(), tokens::white40());
        column->addWidget(footnote_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace tarnwick
