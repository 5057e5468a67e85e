#pragma once

#include <QtGlobal>

#include <optional>

#include "drills/DrillResult.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/TrainingResultsFigures.hpp"

class QPainter;

namespace tarnwick {

// The hero row of a gauntlet's results, 210 high: the clear time with its
// change against the last run, a hairline, then the verdict copy (headline,
// subline and insight), each part fading in as the reveal reaches it.
namespace GauntletResultsHero {

// What the row shows; borrowed for the paint.
struct Inputs {
    const ResultsDisplayConfig& config;
    const DrillResult& result;
    const std::optional<TrainingResultsFigures::LastSession>& lastSession;
    int viewWidth = 0;
    // How far the reveal has come, and the fades of the sections coming in.
    bool heroShown = false, deltaShown = false, coachShown = false;
    qreal heroOpacity = 1, deltaOpacity = 1, coachOpacity = 1, insightOpacity = 1;
};
void paint(QPainter& painter, const Inputs& inputs);

}  // namespace GauntletResultsHero

}  // namespace tarnwick
