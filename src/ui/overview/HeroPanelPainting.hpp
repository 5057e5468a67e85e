#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QString>

#include <string>

class QPainter;

namespace tarnwick {

// What the share view's bonus panels draw with: white at an opacity, figures
// as texts ("--" for a figure that is not a number), their flat-capped
// strokes and a label centred on a point.
QColor heroWhite(double opacity);
// `value` through the printf `format`.
QString heroFormatted(const char* format, double value);
QString heroText(const std::string& value);
// Whole-number truncation that leaves a non-finite figure out of the integers.
QString heroTruncatedText(double value);
QPen heroStrokePen(const QColor& color, qreal width);
void drawHeroCentredText(QPainter& painter, const QPointF& centre, const QString& label, const QFont& font,
                         const QColor& color);

}  // namespace tarnwick
