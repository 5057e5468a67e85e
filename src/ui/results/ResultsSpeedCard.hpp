#pragma once

#include <QRectF>

#include <optional>
#include <vector>

#include "drills/DrillResult.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/TrainingResultsFigures.hpp"

class QPainter;

namespace tarnwick {

// The first card of the results screen's standard layout: the drill's speed
// (WPM with its change against the last session, counting up as the cards
// come in), its time, and under them the rhythm line of its per-word speeds
// with the slowest and fastest and how stable the rhythm was.
namespace ResultsSpeedCard {

// What the card shows; borrowed for the paint.
struct Inputs {
    const ResultsDisplayConfig& config;
    const DrillResult& result;
    const std::optional<TrainingResultsFigures::LastSession>& lastSession;
    const std::vector<double>& perWordWPMs;
    double countedWPM = 0;  // the WPM the count-up has reached
};
void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs);

}  // namespace ResultsSpeedCard

}  // namespace tarnwick
