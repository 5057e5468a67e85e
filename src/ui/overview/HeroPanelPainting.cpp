#include "ui/overview/HeroPanelPainting.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstdio>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

QColor heroWhite(double opacity) { return tokens::withOpacity(Qt::white, opacity); }

QString heroFormatted(const char* format, double value) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

QString heroText(const std::string& value) { return QString::fromStdString(value); }

QString heroTruncatedText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QPen heroStrokePen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

void drawHeroCentredText(QPainter& painter, const QPointF& centre, const QString& label, const QFont& font,
                         const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(label);
    painter.drawText(QRectF(centre.x() - width / 2 - 1, centre.y() - metrics.height() / 2, width + 2, metrics.height()),
                     Qt::AlignCenter, label);
}

}  // namespace tarnwick
