#pragma once

#include <QRectF>
#include <QString>

#include <optional>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "results/ResultsDisplayConfig.hpp"

class QPainter;

namespace tarnwick {

// The last card of the results screen's standard layout: the drill suggested
// next (its type, target and why), that all is caught up when there is none,
// or, for a drill that offers no next one, the count of its errors.
namespace ResultsSuggestedNextCard {

// What the card shows; borrowed for the paint.
struct Inputs {
    const ResultsDisplayConfig& config;
    const DrillResult& result;
    const std::optional<DrillDiagnosis>& nextDiagnosis;
};
void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs);
// The words under the error count: "clean run", "mistake in this drill", "mistakes before exit".
QString errorsCaption(const DrillResult& result);

}  // namespace ResultsSuggestedNextCard

}  // namespace tarnwick
