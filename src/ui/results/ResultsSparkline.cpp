#include "ui/results/ResultsSparkline.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

void paintResultsSparkline(QPainter& painter, const QRectF& rect, const std::vector<double>& values) {
    if (values.size() < 2) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::vector<QPointF> points;
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const qreal t = *high > *low ? (values[i] - *low) / (*high - *low) : 0.5;
        points.emplace_back(rect.left() + rect.width() * static_cast<qreal>(i) / static_cast<qreal>(values.size() - 1),
                            rect.bottom() - t * rect.height());
    }
    // A Catmull-Rom curve through the points, as cubic segments.
    QPainterPath path(points.front());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF p0 = points[i == 0 ? 0 : i - 1];
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p3 = points[std::min(i + 2, points.size() - 1)];
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    QColor line = tokens::teal();
    line.setAlphaF(0.7f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace tarnwick
