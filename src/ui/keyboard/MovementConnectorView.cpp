#include "ui/keyboard/MovementConnectorView.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/shared/Motion.hpp"

namespace tarnwick {
namespace {

QPointF glyphPointF(const GlyphPoint& p) { return QPointF(p.x, p.y); }

QPen connectorPen(const QColor& color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// The first `share` of `path` by length.
QPainterPath trimmedByLength(const QPainterPath& path, double share) {
    if (share >= 1) return path;
    constexpr int kSteps = 96;
    QPainterPath part(path.pointAtPercent(0));
    const int steps = std::max(1, int(std::ceil(kSteps * share)));
    for (int i = 1; i <= steps; ++i) part.lineTo(path.pointAtPercent(share * i / steps));
    return part;
}

}  // namespace

QPainterPath movementGlyphPath(BigramMovementType type) {
    const MovementGlyph glyph = movementGlyph(type);
    QPainterPath path(glyphPointF(glyph.start));
    for (const GlyphSegment& segment : glyph.segments) {
        const auto& p = segment.points;
        switch (segment.kind) {
        case GlyphSegment::Kind::line: path.lineTo(glyphPointF(p[0])); break;
        case GlyphSegment::Kind::quad: path.quadTo(glyphPointF(p[0]), glyphPointF(p[1])); break;
        case GlyphSegment::Kind::cubic: path.cubicTo(glyphPointF(p[0]), glyphPointF(p[1]), glyphPointF(p[2])); break;
        }
    }
    return path;
}

QPainterPath movementArrowheadPath(BigramMovementType type) {
    const auto head = movementArrowhead(type);
    QPainterPath path(glyphPointF(head[0]));
    path.lineTo(glyphPointF(head[1]));
    path.lineTo(glyphPointF(head[2]));
    path.closeSubpath();
    return path;
}

QColor movementColor(BigramMovementType type) {
    const MovementRgb rgb = movementTint(type);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

MovementConnectorView::MovementConnectorView(BigramMovementType type, double progress, QWidget* parent)
    : QWidget(parent), type_(type), progress_(progress) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MovementConnectorView::setType(BigramMovementType type) {
    if (type_ == type) return;
    type_ = type;
    update();
}

void MovementConnectorView::setProgress(double progress) {
    if (progress_ == progress) return;
    progress_ = progress;
    update();
}

void MovementConnectorView::setReduceMotion(std::optional<bool> reduce) {
    reduceMotion_ = reduce;
    update();
}

bool MovementConnectorView::reduceMotion() const { return reduceMotion_.value_or(motionReduced()); }

double MovementConnectorView::trackOpacity(BigramMovementType type) {
    switch (type) {
    case BigramMovementType::scissor: return 0.5;
    case BigramMovementType::alt: return 0.45;
    default: return 0.55;
    }
}

void MovementConnectorView::paint(QPainter& painter, BigramMovementType type, double progress, bool reduceMotion) {
    // Not greater than 0 (NaN included) draws nothing unless motion is reduced.
    if (!reduceMotion && !(progress > 0)) return;
    const double share = reduceMotion ? 1.0 : std::clamp(progress, 0.0, 1.0);
    const QPainterPath path = movementGlyphPath(type);
    const QColor color = movementColor(type);
    QColor track = color;
    track.setAlphaF(float(trackOpacity(type)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(path, connectorPen(track, 1.5));
    painter.strokePath(trimmedByLength(path, share), connectorPen(color, 2));
    if (share >= 1) painter.fillPath(movementArrowheadPath(type), color);
    painter.restore();
}

void MovementConnectorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, type_, progress_, reduceMotion());
}

}  // namespace tarnwick
