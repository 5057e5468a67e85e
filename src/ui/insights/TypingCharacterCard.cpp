#include "ui/insights/TypingCharacterCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QTimer>

#include <cmath>

#include "ui/insights/InsightCardViews.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr double kRadiusShare = 0.5 * 0.74;
constexpr double kHoverReach = 20;
constexpr double kLabelOffset = 16;
constexpr double kRings[] = {0.34, 0.67, 1.0};
constexpr int kPulseMs = 1200;
constexpr int kCelebrationGlowMs = 600;  // 0.3 s up and back

QString radarText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QLabel* radarLabel(const QString& text, const QFont& font, const QColor& color) {
    auto* l = new QLabel(text);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QWidget* radarHairline(int width, int height) {
    auto* line = new QWidget;
    if (width > 0) line->setFixedWidth(width);
    line->setFixedHeight(height);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tokens::white06());
    line->setPalette(palette);
    return line;
}

QPointF pointOf(RadarAxisID axis, double fraction, QPointF c, double r) {
    const auto p = axisPoint(axis, fraction, c.x(), c.y(), r);
    return {p[0], p[1]};
}

long long roundedFigure(const DialOutcome& dial) {
    if (dial.kind == DialOutcome::Kind::missing || !std::isfinite(dial.observed)) return 0;
    return std::llround(dial.observed);
}

QWidget* footerFigure(long long number, const QString& caption) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(radarLabel(QString::number(number), tokens::mono10Semibold(), tokens::white60()), 0, Qt::AlignVCenter);
    row->addWidget(radarLabel(caption, tokens::system9Regular(), tokens::white40()), 0, Qt::AlignVCenter);
    return box;
}

}  // namespace

// --- badge

StageBadge::StageBadge(QWidget* parent) : QWidget(parent) { setClassification(std::nullopt); }

void StageBadge::setClassification(const std::optional<Classification>& classification) {
    checkmark_ = false;
    if (!classification) {
        text_ = QStringLiteral("Measuring");
        dot_ = tokens::white30();
        textColor_ = tokens::white40();
        fill_ = tokens::white04();
        stroke_ = Qt::transparent;
    } else if (classification->state == ClassificationState::provisional) {
        text_ = QStringLiteral("Provisional");
        dot_ = tokens::yellow();
        textColor_ = tokens::lemon();
        fill_ = tokens::withOpacity(tokens::yellow(), 0.12);
        stroke_ = tokens::withOpacity(tokens::yellow(), 0.2);
    } else {
        text_ = QStringLiteral("Stage ") + QString::number(classification->stage ? rawValue(*classification->stage) : 0);
        dot_.reset();
        checkmark_ = true;
        textColor_ = tokens::tealLight();
        fill_ = tokens::withOpacity(tokens::teal(), 0.2);
        stroke_ = tokens::teal30();
    }
    updateGeometry();
    update();
}

void StageBadge::setDotOpacity(qreal opacity) {
    dotOpacity_ = opacity;
    update();
}

void StageBadge::setScale(qreal scale) {
    scale_ = scale;
    update();
}

QSize StageBadge::sizeHint() const {
    const QFontMetricsF metrics(tokens::system9Semibold());
    double width = 16 + metrics.horizontalAdvance(text_);
    if (dot_) width += 5 + 4;
    if (checkmark_) width += 7 + 4;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 6))};
}

void StageBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.translate(bounds.center());
    painter.scale(scale_, scale_);
    painter.translate(-bounds.center());
    const auto shape = capsulePath(bounds);
    painter.fillPath(shape, fill_);
    if (stroke_.alpha() > 0) {
        painter.setPen(QPen(stroke_, 1));
        painter.drawPath(shape);
    }
    double x = bounds.left() + 8;
    const double mid = bounds.center().y();
    if (dot_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens::withOpacity(*dot_, dotOpacity_));
        painter.drawEllipse(QRectF(x, mid - 2.5, 5, 5));
        x += 5 + 4;
    }
    if (checkmark_) {
        paintSymbol(painter, QRectF(x, mid - 3.5, 7, 7), "checkmark", textColor_);
        x += 7 + 4;
    }
    painter.setFont(tokens::system9Semibold());
    painter.setPen(textColor_);
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text_);
}

// --- radar

TypingCharacterRadar::TypingCharacterRadar(TypingCharacterCard& card, QWidget* parent)
    : QWidget(parent), card_(card) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(80, 80);
}

QPointF TypingCharacterRadar::centre() const { return {width() / 2.0, height() / 2.0}; }

double TypingCharacterRadar::radius() const { return std::min(width(), height()) * kRadiusShare; }

void TypingCharacterRadar::setGlow(qreal glow) {
    glow_ = glow;
    update();
}

std::optional<RadarAxisID> TypingCharacterRadar::nearestAxis(QPointF point) const {
    std::optional<RadarAxisID> best;
    double bestDistance = 0;
    for (const auto axis : kRadarAxes) {
        const auto reading = card_.reading(axis);
        const QPointF corner = pointOf(axis, std::clamp(reading.normalized, 0.0, 1.0), centre(), radius());
        const double distance = std::hypot(point.x() - corner.x(), point.y() - corner.y());
        if (!best || distance < bestDistance) {
            best = axis;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance > kHoverReach) return std::nullopt;
    return best;
}

void TypingCharacterRadar::pointerAt(QPointF point) {
    if (!card_.classification()) return;
    const auto axis = nearestAxis(point);
    if (!axis) {
        if (hoveredAxis_) pointerLeft();
        return;
    }
    const bool sameAxis = axis == hoveredAxis_;
    hoveredAxis_ = axis;
    if (!window() || !isVisible()) return;
    const std::string owner = "radar-" + std::to_string(rawValue(*axis));
    const QPoint global = mapToGlobal(point.toPoint());
    // The open tooltip follows the pointer; only another axis builds a new one.
    auto& panels = FloatingPanels::panels();
    if (sameAxis && panels.currentOwner() == owner) {
        panels.move(owner, FloatingPanels::floatingPoint(global));
        return;
    }
    FloatingPanels::showAt(new AxisTooltipContent(*axis, card_.reading(*axis)), owner, global, this);
}

void TypingCharacterRadar::pointerLeft() {
    hoveredAxis_.reset();
    if (auto* panels = FloatingPanels::existingPanels()) panels->dismiss();
}

void TypingCharacterRadar::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position());
    QWidget::mouseMoveEvent(event);
}

void TypingCharacterRadar::leaveEvent(QEvent* event) {
    if (card_.classification()) pointerLeft();
    QWidget::leaveEvent(event);
}

void TypingCharacterRadar::hideEvent(QHideEvent* event) {
    if (hoveredAxis_) pointerLeft();
    QWidget::hideEvent(event);
}

void TypingCharacterRadar::inputsChanged() {
    ++inputsGeneration_;
    update();
}

// The radar at rest and at the celebration's full glow are cached pictures,
// and a frame of the celebration mixes the two by the glow's strength. Where
// the rings overlap, a mid-glow frame comes out a shade fainter than rings
// drawn at that strength; rest and full glow are exact.
void TypingCharacterRadar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize area = size();
    // The target's scale, not the widget's: rendered into a 2x image, a widget
    // still reports ratio 1.
    const qreal ratio = std::max(std::abs(painter.deviceTransform().m11()), 1.0);
    const auto drawRest = [&](QPainter& target) {
        restLayer_.draw(target, area, ratio, inputsGeneration_, [this](QPainter& layer) {
            ++layerPaintCount_;
            paintRadar(layer, 0);
        });
    };
    if (glow_ <= 0 || !card_.classification()) {
        drawRest(painter);
        return;
    }
    const auto drawGlowing = [&](QPainter& target) {
        glowLayer_.draw(target, area, ratio, inputsGeneration_, [this](QPainter& layer) {
            ++layerPaintCount_;
            paintRadar(layer, 1);
        });
    };
    if (glow_ >= 1) {
        drawGlowing(painter);
        return;
    }
    drawMixed(painter, area, ratio, glow_, drawRest, drawGlowing);
}

void TypingCharacterRadar::paintRadar(QPainter& painter, qreal glow) const {
    paintUnderGlow(painter);
    if (glow > 0 && card_.classification()) {
        const QPainterPath path = dataPath();
        for (int i = 1; i <= 6; ++i) {
            painter.setPen(QPen(tokens::withOpacity(tokens::tealLight(), 0.6 * glow * (1.0 - i / 7.0) * 0.4), 2 + 2 * i));
            painter.drawPath(path);
        }
    }
    paintOverGlow(painter);
}

QPainterPath TypingCharacterRadar::dataPath() const {
    QPolygonF polygon;
    for (const auto axis : kRadarAxes) {
        polygon << pointOf(axis, std::clamp(card_.reading(axis).normalized, 0.0, 1.0), centre(), radius());
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// Rings, spokes and either the empty state's words or the data's fill.
void TypingCharacterRadar::paintUnderGlow(QPainter& painter) const {
    const QPointF c = centre();
    const double r = radius();
    painter.setPen(QPen(tokens::white06(), 1));
    painter.setBrush(Qt::NoBrush);
    for (double ring : kRings) {
        QPolygonF hexagon;
        for (const auto axis : kRadarAxes) hexagon << pointOf(axis, ring, c, r);
        painter.drawPolygon(hexagon);
    }
    for (const auto axis : kRadarAxes) painter.drawLine(c, pointOf(axis, 1, c, r));

    if (!card_.classification()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens::white06());
        painter.drawEllipse(c, 2, 2);
        painter.setFont(tokens::system12Regular());
        painter.setPen(tokens::white30());
        painter.drawText(QRectF(c.x() - 120, c.y() - 18, 240, 16), Qt::AlignCenter, QStringLiteral("Type naturally."));
        painter.setFont(tokens::system9Regular());
        painter.setPen(tokens::white20());
        painter.drawText(QRectF(c.x() - 120, c.y() + 2, 240, 14), Qt::AlignCenter,
                         QStringLiteral("Your profile builds over a few sessions."));
        return;
    }
    const QRectF box = QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, tokens::withOpacity(tokens::paleYellow(), 0.34));
    fill.setColorAt(0.5, tokens::withOpacity(tokens::aqua(), 0.22));
    fill.setColorAt(1, tokens::withOpacity(tokens::teal(), 0.16));
    painter.fillPath(dataPath(), fill);
}

// The data's outline, value dots and calibrating spokes, and the axis labels.
void TypingCharacterRadar::paintOverGlow(QPainter& painter) const {
    const QPointF c = centre();
    const double r = radius();
    const bool hasData = card_.classification().has_value();
    if (hasData) {
        const QRectF box = QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
        QLinearGradient stroke(box.topLeft(), box.bottomRight());
        stroke.setColorAt(0, tokens::paleYellow());
        stroke.setColorAt(0.5, tokens::aqua());
        stroke.setColorAt(1, tokens::teal());
        painter.setPen(QPen(QBrush(stroke), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(dataPath());

        for (const auto axis : kRadarAxes) {
            const auto reading = card_.reading(axis);
            if (reading.calibrating) {
                QPen dashed(tokens::withOpacity(tokens::aqua(), 0.3), 1);
                dashed.setDashPattern({3, 3});
                painter.setPen(dashed);
                painter.drawLine(c, pointOf(axis, 1, c, r));
                continue;
            }
            const QPointF corner = pointOf(axis, std::clamp(reading.normalized, 0.0, 1.0), c, r);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens::withOpacity(tokens::tealLight(), 0.25));
            painter.drawEllipse(corner, 4.5, 4.5);
            painter.setBrush(tokens::tealLight());
            painter.setPen(QPen(tokens::withOpacity(tokens::backgroundBase(), 0.85), 0.75));
            painter.drawEllipse(corner, 2.5, 2.5);
        }
    }

    painter.setFont(tokens::system10Medium());
    painter.setPen(hasData ? tokens::white55() : tokens::withOpacity(tokens::white55(), 0.25));
    for (const auto axis : kRadarAxes) {
        const QPointF at = pointOf(axis, 1, c, r + kLabelOffset);
        const QPointF spot(c.x() + (at.x() - c.x()), c.y() + (at.y() - c.y()));
        painter.drawText(QRectF(spot.x() - 50, spot.y() - 8, 100, 16), Qt::AlignCenter,
                         radarText(radarAxisInfo(axis).label));
    }
}

// --- tooltip

AxisTooltipContent::AxisTooltipContent(RadarAxisID axis, RadarReading reading, QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    const auto& info = radarAxisInfo(axis);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* title = new QHBoxLayout;
    title->addWidget(radarLabel(radarText(info.label), tokens::system10Semibold(), tokens::white95()));
    title->addStretch(1);
    const QColor pillColor = reading.calibrating ? tokens::white40() : tokens::teal();
    auto* pill = radarLabel(reading.calibrating ? QStringLiteral("Calibrating")
                                           : QString::number(radarPercent(reading.score)) + QStringLiteral("/100"),
                       tokens::system9Semibold(), pillColor);
    pill->setContentsMargins(6, 2, 6, 2);
    pill->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.12); border-radius: 7px;")
                            .arg(pillColor.red())
                            .arg(pillColor.green())
                            .arg(pillColor.blue()));
    title->addWidget(pill);
    column->addLayout(title);
    column->addWidget(radarHairline(0, 1));

    auto* metric = new QHBoxLayout;
    metric->setSpacing(8);
    metric->addWidget(radarLabel(radarText(info.metricName), tokens::system10Medium(), tokens::white60()));
    metric->addStretch(1);
    metric->addWidget(radarLabel(reading.calibrating
                                ? QStringLiteral("\u2014")
                                : QString::fromStdString(formatRadarValue(axis, reading.rawObserved.value_or(0))),
                            tokens::mono10Semibold(), tokens::white95()));
    column->addLayout(metric);
    if (info.hint && !reading.calibrating) column->addWidget(radarLabel(radarText(*info.hint), tokens::system9Regular(), tokens::white40()));

    auto* scoreRow = new QHBoxLayout;
    scoreRow->setSpacing(8);
    class ScoreBar final : public QWidget {
    public:
        explicit ScoreBar(double share) : share_(share) { setFixedHeight(4); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF bar(rect());
            painter.fillPath(continuousRoundedRect(bar, 2), tokens::white04());
            if (share_ > 0) {
                painter.fillPath(continuousRoundedRect(QRectF(0, 0, bar.width() * share_, bar.height()), 2),
                                 tokens::teal());
            }
        }

    private:
        double share_;
    };
    scoreRow->addWidget(new ScoreBar(reading.calibrating ? 0 : std::clamp(reading.score, 0.0, 1.0)), 1);
    scoreRow->addWidget(radarLabel(reading.calibrating ? QStringLiteral("\u2014")
                                                  : QString::number(radarPercent(reading.score)) + QStringLiteral("%"),
                              tokens::mono9Semibold(), tokens::white60()));
    column->addLayout(scoreRow);
    column->addWidget(radarHairline(0, 1));
}

// --- card

TypingCharacterCard::TypingCharacterCard(std::optional<Classification> classification,
                                         std::optional<RadarMetrics> radarMetrics, QWidget* parent)
    : GlassCard(std::nullopt, parent),
      badge_(new StageBadge),
      radar_(new TypingCharacterRadar(*this)),
      footer_(new QWidget),
      footerRow_(nullptr),
      pulse_(new QVariantAnimation(this)) {
    auto* column = contentLayout();
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolIconView("brain.head.profile", tokens::teal(), 12), 0, Qt::AlignVCenter);
    header->addWidget(radarLabel(QStringLiteral("YOUR TYPING CHARACTER"), withLetterSpacing(tokens::system11Medium(), 0.66),
                            tokens::white60()),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(radar_, 1);

    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(6);
    footerColumn->addWidget(radarHairline(0, 1));
    footerRow_ = new QHBoxLayout;
    footerRow_->setContentsMargins(0, 0, 0, 0);
    footerRow_->setSpacing(12);
    footerColumn->addLayout(footerRow_);
    column->addWidget(footer_);

    pulse_->setDuration(2 * kPulseMs);
    pulse_->setKeyValueAt(0, 1.0);
    pulse_->setKeyValueAt(0.5, 0.3);
    pulse_->setKeyValueAt(1, 1.0);
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { badge_->setDotOpacity(value.toReal()); });

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setInputs(std::move(classification), std::move(radarMetrics));
}

void TypingCharacterCard::setInputs(std::optional<Classification> classification,
                                    std::optional<RadarMetrics> radarMetrics) {
    const auto confirmed = [this] { return classification_ && classification_->state == ClassificationState::confirmed; };
    const bool wasConfirmed = confirmed();
    classification_ = std::move(classification);
    radarMetrics_ = std::move(radarMetrics);
    const bool isConfirmed = confirmed();
    badge_->setClassification(classification_);
    rebuildFooter();
    setAccessibleName(QString::fromStdString(typingCharacterAccessibilitySummary(classification_, radarMetrics_)));
    radar_->inputsChanged();
    if (seenState_ && isConfirmed && !wasConfirmed) celebrate();
    seenState_ = true;
}

void TypingCharacterCard::celebrate() {
    if (motionReduced()) return;
    auto* glow = new QVariantAnimation(this);
    glow->setDuration(kCelebrationGlowMs);
    glow->setKeyValueAt(0, 0.0);
    glow->setKeyValueAt(0.5, 1.0);
    glow->setKeyValueAt(1, 0.0);
    glow->setEasingCurve(QEasingCurve::InOutQuad);
    connect(glow, &QVariantAnimation::valueChanged, radar_, [this](const QVariant& v) { radar_->setGlow(v.toReal()); });
    glow->start(QAbstractAnimation::DeleteWhenStopped);
    auto* spring = new QVariantAnimation(this);
    spring->setStartValue(0.01);
    spring->setEndValue(1.0);
    spring->setEasingCurve(springEasing(0.4, 0.6));
    spring->setDuration(springDurationMs(0.4, 0.6));
    connect(spring, &QVariantAnimation::valueChanged, badge_, [this](const QVariant& v) { badge_->setScale(v.toReal()); });
    badge_->setScale(0.01);
    spring->start(QAbstractAnimation::DeleteWhenStopped);
    QTimer::singleShot(kCelebrationGlowMs, radar_, [this] { radar_->setGlow(0); });
}

void TypingCharacterCard::rebuildFooter() {
    while (auto* item = footerRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    footer_->setVisible(classification_.has_value());
    if (!classification_) return;
    const auto separator = [] { return radarHairline(1, 11); };
    footerRow_->addStretch(1);
    if (classification_->stage && rawValue(*classification_->stage) + 5 <= rawValue(Stage::consistent90)) {
        footerRow_->addWidget(radarLabel(QStringLiteral("Next: Stage ") +
                                        QString::number(rawValue(*classification_->stage) + 5),
                                    tokens::system10Medium(), tokens::teal()));
        footerRow_->addWidget(separator());
    }
    footerRow_->addWidget(footerFigure(roundedFigure(classification_->dials.window), QStringLiteral("sessions")));
    if (classification_->dials.crater.kind != DialOutcome::Kind::missing) {
        footerRow_->addWidget(separator());
        footerRow_->addWidget(footerFigure(roundedFigure(classification_->dials.crater), QStringLiteral("floor WPM")));
    }
    footerRow_->addStretch(1);
}

QStringList TypingCharacterCard::footerTexts() const {
    QStringList texts;
    if (!classification_) return texts;
    for (auto* child : footer_->findChildren<QLabel*>()) {
        if (!child->text().isEmpty()) texts << child->text();
    }
    return texts;
}

void TypingCharacterCard::showEvent(QShowEvent* event) {
    GlassCard::showEvent(event);
    if (motionReduced()) {
        badge_->setDotOpacity(1);
        return;
    }
    if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
}

void TypingCharacterCard::hideEvent(QHideEvent* event) {
    pulse_->stop();
    GlassCard::hideEvent(event);
}

}  // namespace tarnwick
