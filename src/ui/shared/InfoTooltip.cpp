#include "ui/shared/InfoTooltip.hpp"

#include <algorithm>

#include <QPainter>

#include "shared/UUID.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/TooltipAnchor.hpp"

namespace tarnwick {

void paintInfoIcon(QPainter& painter, const QRectF& rect, const QColor& color) {
    const qreal m = std::min(rect.width(), rect.height());
    const QPointF centre = rect.center();
    const qreal r = m / 2 - 0.5;
    const qreal t = 0.08 * m;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, t));
    painter.drawEllipse(centre, r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal dot = 0.65 * t;
    painter.drawEllipse(QPointF(centre.x(), centre.y() - 0.35 * r), dot, dot);
    QPen stem(color, t, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    stem.setMiterLimit(10);
    painter.setPen(stem);
    painter.drawLine(centre, QPointF(centre.x(), centre.y() + 0.45 * r));
    painter.restore();
}

InfoTooltip::InfoTooltip(const QString& text, const std::optional<QString>& copyableText, QWidget* parent)
    : QWidget(parent),
      anchor_(new TooltipAnchor(this, text, QString::fromStdString(UUID::random().uuidString()), copyableText)) {
    setObjectName(QStringLiteral("infoTooltip"));
    setFixedSize(12, 12);
    connect(anchor_, &TooltipAnchor::hoveringChanged, this, qOverload<>(&QWidget::update));
}

void InfoTooltip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintInfoIcon(painter, QRectF(rect()), anchor_->isHovering() ? tokens::white60() : tokens::white15());
}

}  // namespace tarnwick
