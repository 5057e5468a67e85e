#include "ui/shared/SpeedGaugeView.hpp"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "view_components/SpeedGauge.hpp"

namespace tarnwick {
namespace {

constexpr qreal kTrackRadius = 2;
constexpr qreal kMarkerRadius = 1;

qreal gaugeLineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

const QFont& gaugeLabelFont() { return tokens::mono11Bold(); }
const QFont& gaugeScaleFont() { return tokens::mono7Regular(); }

// A shadow without offset around `shape`: rings of falling opacity out to `radius`.
void paintGlow(QPainter& painter, const QRectF& shape, qreal cornerRadius, const QColor& color, qreal radius) {
    const int rings = std::max(1, int(radius * 2));
    for (int i = rings; i >= 1; --i) {
        const qreal spread = radius * i / rings;
        const qreal falloff = 1.0 - qreal(i) / (rings + 1);
        painter.fillPath(continuousRoundedRect(shape.adjusted(-spread, -spread, spread, spread), cornerRadius + spread),
                         tokens::withOpacity(color, falloff * falloff * 2.0 / rings));
    }
}

constexpr qreal kOuterGlowRadius = 6;

// The marker with its two glows, drawn once per size and pixel ratio: the
// marker moves on every speed change, and the glows are the costly part.
const QImage& markerSprite(const SpeedGauge::Metrics& metrics, qreal devicePixelRatio) {
    static QHash<QPair<qreal, qreal>, QImage> sprites;  // GUI thread only
    QImage& sprite = sprites[qMakePair(metrics.barHeight, devicePixelRatio)];
    if (!sprite.isNull()) return sprite;
    const QSizeF size(SpeedGauge::kMarkerWidth + 2 * kOuterGlowRadius, metrics.barHeight + 2 * kOuterGlowRadius);
    sprite = QImage((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(devicePixelRatio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF marker(kOuterGlowRadius, kOuterGlowRadius, SpeedGauge::kMarkerWidth, metrics.barHeight);
    paintGlow(painter, marker, kMarkerRadius, tokens::white15(), kOuterGlowRadius);
    paintGlow(painter, marker, kMarkerRadius, tokens::white40(), 3);
    painter.fillPath(continuousRoundedRect(marker, kMarkerRadius), tokens::white());
    return sprite;
}

}  // namespace

SpeedGaugeView::SpeedGaugeView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SpeedGaugeView::setValues(double currentWpm, double minWpm, double maxWpm) {
    currentWpm_ = currentWpm;
    minWpm_ = minWpm;
    maxWpm_ = maxWpm;
    update();
}

void SpeedGaugeView::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    updateGeometry();
    update();
}

qreal SpeedGaugeView::contentHeight() const {
    const auto& m = SpeedGauge::metrics(compact_);
    qreal height = m.barHeight + m.spacing + gaugeLineHeight(gaugeScaleFont());
    if (!compact_) height += gaugeLineHeight(gaugeLabelFont()) + m.spacing + SpeedGauge::kTickRowHeight + m.spacing;
    return height;
}

SpeedGaugeView::Rows SpeedGaugeView::rows() const {
    const auto& m = SpeedGauge::metrics(compact_);
    const qreal width = compact_ ? qreal(this->width()) : std::min<qreal>(this->width(), SpeedGauge::kRegularMaxWidth);
    const qreal height = contentHeight();
    Rows r;
    // Room above for the marker, which stands out of the bar by its lift.
    r.stack = QRectF((this->width() - width) / 2, (this->height() - height + m.markerLift) / 2, width, height);
    qreal y = r.stack.top();
    if (!compact_) {
        r.label = QRectF(r.stack.left(), y, width, gaugeLineHeight(gaugeLabelFont()));
        y = r.label.bottom() + m.spacing;
    }
    r.bar = QRectF(r.stack.left(), y, width, m.barHeight);
    y = r.bar.bottom() + m.spacing;
    if (!compact_) {
        // Exactly 200 pt wide whatever the stack's width, centred on it.
        r.ticks = QRectF(r.stack.center().x() - SpeedGauge::kRegularMaxWidth / 2, y, SpeedGauge::kRegularMaxWidth,
                         SpeedGauge::kTickRowHeight);
        y = r.ticks.bottom() + m.spacing;
    }
    r.scale = QRectF(r.stack.left(), y, width, gaugeLineHeight(gaugeScaleFont()));
    return r;
}

QRectF SpeedGaugeView::barRect() const { return rows().bar; }

QRectF SpeedGaugeView::markerRect() const {
    const auto& m = SpeedGauge::metrics(compact_);
    const QRectF bar = barRect();
    const qreal x = SpeedGauge::markerPosition(currentWpm_, minWpm_, maxWpm_, bar.width());
    return QRectF(bar.left() + x, bar.top() - m.markerLift, SpeedGauge::kMarkerWidth, m.barHeight);
}

QSize SpeedGaugeView::sizeHint() const {
    return QSize(int(SpeedGauge::kRegularMaxWidth), int(std::ceil(contentHeight() + SpeedGauge::metrics(compact_).markerLift)));
}

QSize SpeedGaugeView::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void SpeedGaugeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Rows r = rows();
    if (!compact_) {
        painter.setFont(gaugeLabelFont());
        painter.setPen(tokens::yellow());
        painter.drawText(r.label, Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromStdString(SpeedGauge::speedLabel(currentWpm_)));
    }
    paintBar(painter, r.bar);
    if (!compact_) paintTicks(painter, r.ticks);
    paintScale(painter, r.scale);
}

void SpeedGaugeView::paintBar(QPainter& painter, const QRectF& bar) const {
    const auto& m = SpeedGauge::metrics(compact_);
    const QRectF track(bar.left(), bar.center().y() - m.trackHeight / 2, bar.width(), m.trackHeight);
    const QPainterPath trackPath = continuousRoundedRect(track, kTrackRadius);
    painter.fillPath(trackPath, tokens::white04());
    QLinearGradient zones(track.topLeft(), track.topRight());
    zones.setColorAt(0.0, tokens::teal15());
    zones.setColorAt(1.0 / 3.0, tokens::teal());
    zones.setColorAt(2.0 / 3.0, tokens::yellow15());
    zones.setColorAt(1.0, tokens::orange15());
    painter.fillPath(trackPath, zones);

    const QPointF marker = markerRect().topLeft();
    painter.drawImage(marker - QPointF(kOuterGlowRadius, kOuterGlowRadius),
                      markerSprite(m, painter.device()->devicePixelRatioF()));
}

void SpeedGaugeView::paintTicks(QPainter& painter, const QRectF& ticks) const {
    for (const auto& tick : SpeedGauge::ticks()) {
        const QRectF mark(ticks.left() + tick.centerX - 0.5, ticks.top(), 1, tick.height);
        painter.fillRect(mark, tick.major ? tokens::white20() : tokens::white12());
    }
}

void SpeedGaugeView::paintScale(QPainter& painter, const QRectF& scale) const {
    const auto values = SpeedGauge::scaleValues(minWpm_, maxWpm_);
    const QFontMetricsF metrics(gaugeScaleFont());
    QStringList texts;
    qreal textWidth = 0;
    int spacers = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        texts << QString::number(values[k]);
        textWidth += metrics.horizontalAdvance(texts.back());
        // A value equal to the first has no spacer in front.
        if (k > 0 && values[k] != values[0]) ++spacers;
    }
    const qreal free = std::max<qreal>(0, scale.width() - textWidth);
    const qreal spacer = spacers ? free / spacers : 0;
    qreal x = scale.left() + (spacers ? 0 : free / 2);  // without spacers the row is centred
    painter.setFont(gaugeScaleFont());
    painter.setPen(tokens::white20());
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0 && values[k] != values[0]) x += spacer;
        const qreal w = metrics.horizontalAdvance(texts[int(k)]);
        painter.drawText(QRectF(x, scale.top(), w, scale.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[int(k)]);
        x += w;
    }
}

}  // namespace tarnwick
