#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

#include "drills/DrillResult.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/TrainingResultsFigures.hpp"

class QPainter;

namespace tarnwick {

// The hero row of the results screen's standard layout, 210 high: the hero
// figure's label and unit around its counting number (a widget of the view),
// the change against the last session, a hairline, and the coaching lines
// (headline, subline, insight), each part as the reveal has reached it.
namespace StandardResultsHero {

// What the row shows; borrowed for the paint.
struct Inputs {
    const ResultsDisplayConfig& config;
    const DrillResult& result;
    const std::optional<TrainingResultsFigures::LastSession>& lastSession;
    int viewWidth = 0;
    // The counting number's font and what it shows now, which the unit follows.
    QFont heroNumberFont;
    QString heroNumberText;
    // The personal-best badge's pill in the screen's coordinates while it
    // shows; a coaching line beside it ends before it.
    std::optional<QRectF> badge;
    // How far the reveal has come, and the fades of the sections coming in.
    bool heroShown = false, deltaShown = false, coachShown = false;
    qreal deltaOpacity = 1, coachOpacity = 1;
};
void paint(QPainter& painter, const Inputs& inputs);

// Where the coaching texts stand in a view `viewWidth` wide, as the paint
// places them; the subline's and the insight's are empty without that text.
struct CoachRects {
    QRectF headline, subline, insight;
};
CoachRects coachRects(const ResultsDisplayConfig& config, std::optional<QRectF> badge, qreal viewWidth);

}  // namespace StandardResultsHero

}  // namespace tarnwick
