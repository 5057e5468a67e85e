#include "ui/trends/TrendChartCard.hpp"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

constexpr int kLineMs = 600;
constexpr int kAreaMs = 200;
constexpr int kDotsMs = 150;
constexpr qreal kTitleInset = 6;
const QColor kGood(56, 178, 172);
const QColor kBad(237, 137, 54);

bool isPercentUnit(const QString& unit) { return unit == QLatin1String("%"); }
bool isPerHundredUnit(const QString& unit) { return unit == QLatin1String("/ 100 keys"); }

QString integerText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("–");
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QString fixed(double value, int decimals) { return QString::asprintf("%.*f", decimals, value); }

// A filled circle of `diameter` at `centre`, scaled by `scale` about `origin`.
void paintDot(QPainter& painter, const QPointF& centre, qreal diameter, const QColor& color, qreal scale,
              const QPointF& origin) {
    if (scale <= 0) return;
    const QPointF at = origin + (centre - origin) * scale;
    const qreal r = diameter / 2 * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, r, r);
}

QVariantAnimation* makeAnimation(QObject* owner, int durationMs, std::function<void(qreal)> apply) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant& value) { apply(value.toReal()); });
    return animation;
}

}  // namespace

// --- pure logic

QRectF TrendChartCard::plotRect(const QSizeF& size) {
    return QRectF(padding.left, padding.top, size.width() - padding.left - padding.right,
                  size.height() - padding.top - padding.bottom);
}

std::vector<QPointF> TrendChartCard::points(const std::vector<ChartPoint>& data, double yMin, double yMax,
                                            const QRectF& plot) {
    const bool usableSpan = std::isfinite(yMin) && std::isfinite(yMax) && yMax > yMin;
    const auto fraction = [&](double v) {
        if (!usableSpan || !std::isfinite(v)) return 0.5;
        return (v - yMin) / (yMax - yMin);
    };
    std::vector<QPointF> result;
    result.reserve(data.size());
    const std::size_t n = data.size();
    for (std::size_t i = 0; i < n; ++i) {
        const qreal x = n == 1 ? plot.center().x() : plot.left() + qreal(i) / qreal(n - 1) * plot.width();
        result.emplace_back(x, plot.bottom() - plot.height() * fraction(data[i].val));
    }
    return result;
}

std::optional<int> TrendChartCard::nearestPointIndex(qreal x, const std::vector<QPointF>& points) {
    if (points.empty()) return std::nullopt;
    const qreal clamped = std::clamp(x, points.front().x(), std::max(points.front().x(), points.back().x()));
    int best = 0;
    qreal bestDistance = std::abs(points[0].x() - clamped);
    for (int i = 1; i < int(points.size()); ++i) {
        const qreal distance = std::abs(points[i].x() - clamped);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<int> TrendChartCard::xLabelIndices(int count) {
    std::vector<int> indices;
    if (count <= 0) return indices;
    const int step = count < 6 ? 1 : count / 6;
    for (int i = 0; i < count; i += step) indices.push_back(i);
    if (count > 1 && indices.back() != count - 1) indices.push_back(count - 1);
    return indices;
}

QString TrendChartCard::formattedValue(double value, const QString& unit) {
    if (isPercentUnit(unit)) return fixed(value, 1) + QLatin1Char('%');
    if (isPerHundredUnit(unit)) return fixed(value, 1);
    return integerText(value);
}

QString TrendChartCard::formattedDelta(double delta, const QString& unit) {
    const QString sign = delta >= 0 ? QStringLiteral("+") : QString();
    if (isPercentUnit(unit) || isPerHundredUnit(unit)) return sign + fixed(delta, 1);
    return sign + integerText(delta);
}

QString TrendChartCard::axisLabelText(double value, const QString& unit, double step) {
    // Gridlines closer than one unit apart get a decimal, so that no two read alike.
    const bool fine = step > 0 && step < 1;
    if (isPercentUnit(unit)) return fixed(value, fine ? 1 : 0);
    if (isPerHundredUnit(unit)) return fixed(value, 1);
    return fine ? fixed(value, 1) : integerText(value);
}

QPointF TrendChartCard::tooltipOrigin(const QPointF& point, const QSizeF& size, const QRectF& plot) {
    const qreal left = point.x() <= 0.75 * size.width() ? point.x() + 8 : point.x() - 88;
    const qreal top = std::max<qreal>(4, std::min(point.y() - 22, plot.bottom() - 42));
    return {left, top};
}

// --- the card

TrendChartCard::TrendChartCard(Inputs inputs, QWidget* parent)
    : GlassCard(std::nullopt, parent), inputs_(std::move(inputs)), canvas_(nullptr) {
    setObjectName(QStringLiteral("trendChartCard.") + inputs_.title);
    auto* header = new CardHeader(inputs_.title, tokens::white40());
    header->setContentsMargins(int(kTitleInset), 0, int(kTitleInset), 0);
    contentLayout()->setSpacing(0);
    contentLayout()->addWidget(header, 0, Qt::AlignLeft);
    canvas_ = new TrendChartCanvas(*this);
    canvas_->setAccessibleDescription(shownEmptyText());
    contentLayout()->addWidget(canvas_, 1);
}

void TrendChartCard::setData(std::vector<ChartPoint> data, double yMin, double yMax) {
    inputs_.data = std::move(data);
    inputs_.yMin = yMin;
    inputs_.yMax = yMax;
    canvas_->setAccessibleDescription(shownEmptyText());
    canvas_->invalidate();
}

void TrendChartCard::setAnimationStateForTesting(qreal line, qreal area, qreal dots) {
    if (entry_) entry_->stop();
    animatedIn_ = true;
    lineProgress_ = line;
    areaOpacity_ = area;
    dotScale_ = dots;
    canvas_->update();
}

void TrendChartCard::setHoverIndexForTesting(std::optional<int> index) { setHoverIndex(index); }

void TrendChartCard::setHoverIndex(std::optional<int> index) {
    if (hoverIndex_ == index) return;
    hoverIndex_ = index;
    canvas_->update();
}

void TrendChartCard::showEvent(QShowEvent* event) {
    GlassCard::showEvent(event);
    if (!animatedIn_) animateIn();
}

void TrendChartCard::animateIn() {
    animatedIn_ = true;
    if (motionReduced()) {
        lineProgress_ = areaOpacity_ = dotScale_ = 1;
        canvas_->update();
        return;
    }
    if (entry_) entry_->stop();
    delete entry_;
    entry_ = new QParallelAnimationGroup(this);
    entry_->addAnimation(makeAnimation(this, kLineMs, [this](qreal v) {
        lineProgress_ = v;
        canvas_->update();
    }));
    for (auto [durationMs, target] : {std::pair{kAreaMs, &areaOpacity_}, std::pair{kDotsMs, &dotScale_}}) {
        auto* delayed = new QSequentialAnimationGroup(entry_);
        delayed->addPause(kLineMs);
        delayed->addAnimation(makeAnimation(this, durationMs, [this, target](qreal v) {
            *target = v;
            canvas_->update();
        }));
        entry_->addAnimation(delayed);
    }
    entry_->start();
}

// --- the chart area

TrendChartCanvas::TrendChartCanvas(TrendChartCard& card) : QWidget(&card), card_(card) {
    setObjectName(QStringLiteral("trendChartArea"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TrendChartCanvas::invalidate() {
    pointsValid_ = false;
    update();
}

void TrendChartCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pointsValid_ = false;
}

const std::vector<QPointF>& TrendChartCanvas::pointList() {
    if (!pointsValid_) {
        const auto& in = card_.inputs();
        points_ = TrendChartCard::points(in.data, in.yMin, in.yMax, TrendChartCard::plotRect(size()));
        cumulativeLength_.assign(points_.size(), 0);
        for (std::size_t i = 1; i < points_.size(); ++i) {
            const QPointF d = points_[i] - points_[i - 1];
            cumulativeLength_[i] = cumulativeLength_[i - 1] + std::hypot(d.x(), d.y());
        }
        pointsValid_ = true;
    }
    return points_;
}

void TrendChartCanvas::mouseMoveEvent(QMouseEvent* event) {
    card_.setHoverIndex(TrendChartCard::nearestPointIndex(event->position().x(), pointList()));
}

void TrendChartCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    card_.setHoverIndex(std::nullopt);
}

void TrendChartCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = TrendChartCard::plotRect(size());
    const auto& pts = pointList();
    paintGrid(painter, plot);
    if (const QString empty = card_.shownEmptyText(); !empty.isEmpty()) {
        painter.setFont(tokens::system11Regular());
        painter.setPen(tokens::white60());
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, empty);
    }
    if (pts.size() >= 2) {
        if (qreal(pts.size()) > plot.width() / 2) paintDenseSeries(painter, plot, pts);
        else paintSeries(painter, plot, pts);
    }
    paintMarkers(painter, pts);
    const auto hover = card_.hoverIndex();
    if (hover && *hover >= 0 && *hover < int(pts.size())) paintHover(painter, plot, pts, *hover);
    paintDateLabels(painter, plot, pts);
}

void TrendChartCanvas::paintGrid(QPainter& painter, const QRectF& plot) {
    const auto& in = card_.inputs();
    painter.setFont(tokens::system10Medium());
    for (int i = 0; i <= 4; ++i) {
        const qreal t = i / 4.0;
        const qreal y = plot.bottom() - t * plot.height();
        painter.setPen(QPen(tokens::white05(), 1, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(tokens::white40());
        const QRectF label(plot.left() - 18 - 18, y - 8, 36, 16);
        painter.drawText(label, Qt::AlignCenter,
                         TrendChartCard::axisLabelText(in.yMin + t * (in.yMax - in.yMin), in.unit,
                                                       (in.yMax - in.yMin) / 4));
    }
}

void TrendChartCanvas::paintSeries(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& pts) {
    const auto& in = card_.inputs();
    if (card_.areaOpacity() > 0) {
        QPainterPath area(pts.front());
        for (std::size_t i = 1; i < pts.size(); ++i) area.lineTo(pts[i]);
        area.lineTo(pts.back().x(), plot.bottom());
        area.lineTo(pts.front().x(), plot.bottom());
        area.closeSubpath();
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, tokens::withOpacity(in.color, 0.3));
        fill.setColorAt(1, tokens::withOpacity(in.color, 0));
        painter.save();
        painter.setOpacity(card_.areaOpacity());
        painter.fillPath(area, fill);
        painter.restore();
    }
    if (card_.lineProgress() <= 0) return;
    const qreal target = card_.lineProgress() * cumulativeLength_.back();
    QPainterPath line(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) {
        if (cumulativeLength_[i] <= target) {
            line.lineTo(pts[i]);
            continue;
        }
        const qreal segment = cumulativeLength_[i] - cumulativeLength_[i - 1];
        const qreal part = segment > 0 ? (target - cumulativeLength_[i - 1]) / segment : 0;
        line.lineTo(pts[i - 1] + (pts[i] - pts[i - 1]) * part);
        break;
    }
    QPen pen(in.color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(line, pen);
}

// Thousands of points across a few hundred pixels: one band per pixel column
// from the column's lowest to its highest point draws the same picture as the
// full polyline at a fraction of the cost.
void TrendChartCanvas::paintDenseSeries(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& pts) {
    const auto& in = card_.inputs();
    // How far the line has drawn itself, as an x position.
    const qreal target = card_.lineProgress() * cumulativeLength_.back();
    const auto reached = std::upper_bound(cumulativeLength_.begin(), cumulativeLength_.end(), target);
    const std::size_t drawn = std::size_t(reached - cumulativeLength_.begin());  // points fully drawn
    const int columns = std::max(1, int(std::ceil(plot.width())));
    std::vector<qreal> top(columns, std::numeric_limits<qreal>::max());
    std::vector<qreal> bottom(columns, std::numeric_limits<qreal>::lowest());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const int c = std::clamp(int((pts[i].x() - plot.left())), 0, columns - 1);
        top[c] = std::min(top[c], pts[i].y());
        bottom[c] = std::max(bottom[c], pts[i].y());
    }
    // A column without a point continues its left neighbour; each column then
    // reaches its neighbour's extent so the band has no gaps.
    for (int c = 1; c < columns; ++c) {
        if (top[c] > bottom[c]) {
            top[c] = top[c - 1];
            bottom[c] = bottom[c - 1];
        }
    }
    const auto columnTop = top;
    const auto columnBottom = bottom;
    for (int c = 1; c < columns; ++c) {
        top[c] = std::min(top[c], columnBottom[c - 1]);
        bottom[c] = std::max(bottom[c], columnTop[c - 1]);
    }

    if (card_.areaOpacity() > 0) {
        QPolygonF area;
        area.reserve(columns + 2);
        for (int c = 0; c < columns; ++c) area << QPointF(plot.left() + c + 0.5, top[c]);
        area << QPointF(plot.right(), plot.bottom()) << QPointF(plot.left(), plot.bottom());
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, tokens::withOpacity(in.color, 0.3));
        fill.setColorAt(1, tokens::withOpacity(in.color, 0));
        painter.save();
        painter.setOpacity(card_.areaOpacity());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(area);
        painter.restore();
    }
    if (card_.lineProgress() <= 0) return;
    const qreal limitX = drawn >= pts.size() ? plot.right() + 1 : pts[std::max<std::size_t>(drawn, 1) - 1].x();
    QPolygonF band;
    band.reserve(2 * columns);
    int last = -1;
    for (int c = 0; c < columns && plot.left() + c <= limitX; ++c) {
        band << QPointF(plot.left() + c, top[c] - 1);
        last = c;
    }
    if (last < 0) return;
    for (int c = last; c >= 0; --c) band << QPointF(plot.left() + c + 1, bottom[c] + 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(in.color);
    painter.drawPolygon(band);
    painter.restore();
}

void TrendChartCanvas::paintMarkers(QPainter& painter, const std::vector<QPointF>& pts) {
    const auto& in = card_.inputs();
    const auto hover = card_.hoverIndex();
    const int n = int(pts.size());
    const QPointF origin = QRectF(rect()).center();
    const qreal scale = card_.dotScale();
    if (n >= 2 && hover != 0) {
        paintDot(painter, pts.front(), 12, tokens::withOpacity(in.color, 0.16), scale, origin);
        paintDot(painter, pts.front(), 6, tokens::withOpacity(in.color, 0.4), scale, origin);
    }
    if (n >= 1 && hover != n - 1) {
        paintDot(painter, pts.back(), 16, tokens::withOpacity(in.color, 0.2), scale, origin);
        paintDot(painter, pts.back(), 8, in.color, scale, origin);
    }
}

void TrendChartCanvas::paintHover(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& pts, int index) {
    const auto& in = card_.inputs();
    const QPointF p = pts[index];
    QPen dashed(tokens::white15(), 1, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({4, 3});
    painter.setPen(dashed);
    painter.drawLine(QPointF(p.x(), plot.top()), QPointF(p.x(), plot.bottom()));
    paintDot(painter, p, 16, tokens::withOpacity(in.color, 0.2), 1, p);
    paintDot(painter, p, 8, in.color, 1, p);

    const QPointF origin = TrendChartCard::tooltipOrigin(p, size(), plot);
    const QRectF box(origin, QSizeF(TrendChartCard::tooltipWidth, TrendChartCard::tooltipHeight));
    const QPainterPath shape = continuousRoundedRect(box, 6);
    painter.fillPath(shape, tokens::black75());
    painter.setPen(QPen(tokens::white10(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const double value = in.data[index].val;
    const QString valueText = TrendChartCard::formattedValue(value, in.unit);
    const bool hasChange = index > 0;
    const double change = hasChange ? value - in.data[index - 1].val : 0;
    const QString changeText = hasChange ? TrendChartCard::formattedDelta(change, in.unit) : QString();
    const QFontMetricsF dateMetrics(tokens::system10Medium());
    const QFontMetricsF valueMetrics(tokens::system12Bold());
    const QFontMetricsF changeMetrics(tokens::system10Semibold());
    const qreal rowWidth =
        valueMetrics.horizontalAdvance(valueText) + (hasChange ? 3 + changeMetrics.horizontalAdvance(changeText) : 0);
    const qreal stackHeight = dateMetrics.height() + 2 + valueMetrics.height();
    const qreal top = box.center().y() - stackHeight / 2;

    painter.setFont(tokens::system10Medium());
    painter.setPen(tokens::white60());
    painter.drawText(QRectF(box.left() - 20, top, box.width() + 40, dateMetrics.height()), Qt::AlignCenter,
                     QString::fromStdString(in.data[index].date));
    const qreal rowTop = top + dateMetrics.height() + 2;
    qreal x = box.center().x() - rowWidth / 2;
    painter.setFont(tokens::system12Bold());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(x, rowTop, valueMetrics.horizontalAdvance(valueText) + 1, valueMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, valueText);
    if (hasChange) {
        x += valueMetrics.horizontalAdvance(valueText) + 3;
        const bool good = in.lowerIsBetter ? change <= 0 : change >= 0;
        painter.setFont(tokens::system10Semibold());
        painter.setPen(good ? kGood : kBad);
        painter.drawText(QRectF(x, rowTop, changeMetrics.horizontalAdvance(changeText) + 1, valueMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, changeText);
    }
}

void TrendChartCanvas::paintDateLabels(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& pts) {
    const auto& in = card_.inputs();
    painter.setFont(tokens::system10Medium());
    painter.setPen(tokens::white40());
    const QFontMetricsF metrics(tokens::system10Medium());
    const auto labelRect = [&](int i) {
        const qreal w = metrics.horizontalAdvance(QString::fromStdString(in.data[i].date)) + 2;
        // Centred under the point, but moved in rather than cut at the card's edges.
        const qreal left = std::clamp(pts[i].x() - w / 2, 0.0, std::max(0.0, width() - w));
        return QRectF(left, plot.bottom() + 14 - metrics.height() / 2, w, metrics.height());
    };
    const auto indices = TrendChartCard::xLabelIndices(int(std::min(in.data.size(), pts.size())));
    if (indices.empty()) return;
    const QRectF lastRect = labelRect(indices.back());
    for (const int i : indices) {
        const QRectF r = labelRect(i);
        // The appended last label can fall right beside the one before it
        // (3650 days); that one then gives way.
        if (i != indices.back() && r.intersects(lastRect)) continue;
        painter.drawText(r, Qt::AlignCenter, QString::fromStdString(in.data[i].date));
    }
}

}  // namespace tarnwick
