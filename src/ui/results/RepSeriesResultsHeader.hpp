#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>

#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "results/TrainingResultsPayload.hpp"

class QPainter;

namespace tarnwick {

// What the results screen paints of a single-target flow drill around its
// numbers card and rep chart (widgets of their own): the header row ("YOU
// DRILLED T→H · ● LOCKED IN"), the headline with the target tinted, the
// subcopy, and the footer's "Next up" label beside the buttons; and the
// placeholder shown while the drill's series is not known.
namespace RepSeriesResultsHeader {

// A verdict's label and the colour of its dot.
struct VerdictLook {
    const char* label;
    QColor dot;
};
VerdictLook verdictLook(ResultVerdict verdict);

// Where the cards start under the header, its headline (`headline`, wrapped
// to two lines) and its subcopy.
qreal bodyTop(const std::string& headline);

// What the header shows; borrowed for the paint.
struct Inputs {
    QRectF viewRect;  // the whole screen
    const TrainingResultsPayload& payload;
    const DrillDiagnosis& diagnosis;
    const TrainingResultsFigures::NextPlannedTarget& nextPlanned;
    std::vector<QRect> buttons;  // the footer's buttons, which the label ends before
};
void paint(QPainter& painter, const Inputs& inputs);

// The placeholder's title and line, from the top of `viewRect`.
void paintPlaceholder(QPainter& painter, const QRectF& viewRect);

}  // namespace RepSeriesResultsHeader

}  // namespace tarnwick
