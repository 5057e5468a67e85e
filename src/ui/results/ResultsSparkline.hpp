#pragma once

#include <QRectF>

#include <vector>

class QPainter;

namespace tarnwick {

// The results screen's rhythm line: the per-word speeds of a drill, left to
// right, as a smooth teal curve through them (a Catmull-Rom spline), scaled to
// the lowest and highest within `rect`. Nothing for fewer than two values.
void paintResultsSparkline(QPainter& painter, const QRectF& rect, const std::vector<double>& values);

}  // namespace tarnwick
