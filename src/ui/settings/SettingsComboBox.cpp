#include "ui/settings/SettingsComboBox.hpp"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

using namespace settingsStyle;

SettingsComboBox::SettingsComboBox() {
    setFont(tokens::system12Regular());
    setCursor(Qt::PointingHandCursor);
    // The open list is a child of the box: the sheet reaches it.
    setStyleSheet(QStringLiteral("QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                                 " selection-background-color: %4; selection-color: %2; outline: 0; padding: 2px; }")
                      .arg(rgba(tokens::backgroundDeep()), rgba(white(0.95)), rgba(white(0.12)),
                           rgba(tokens::teal30())));
}

void SettingsComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(white(0.10), 1));
    painter.setBrush(underMouse() && isEnabled() ? white(0.08) : white(0.05));
    painter.drawRoundedRect(field, 6, 6);
    const QColor ink = isEnabled() ? white(0.95) : white(0.30);
    const QRectF textRect = QRectF(rect()).adjusted(8, 0, -22, 0);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(currentText(), Qt::ElideRight, textRect.width()));
    // The chevron: a small "v" at the right.
    const QPointF c(width() - 12.5, height() / 2.0 + 0.5);
    QPainterPath chevron;
    chevron.moveTo(c + QPointF(-3.5, -1.75));
    chevron.lineTo(c + QPointF(0, 1.75));
    chevron.lineTo(c + QPointF(3.5, -1.75));
    painter.setPen(QPen(isEnabled() ? white(0.60) : white(0.30), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

void SettingsComboBox::enterEvent(QEnterEvent* event) {
    QComboBox::enterEvent(event);
    update();
}

void SettingsComboBox::leaveEvent(QEvent* event) {
    QComboBox::leaveEvent(event);
    update();
}

}  // namespace tarnwick
