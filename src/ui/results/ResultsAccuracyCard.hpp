#pragma once

#include <QRectF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "results/ResultsDisplayConfig.hpp"
#include "results/TargetAccuracyMeasures.hpp"

class QPainter;

namespace tarnwick {

class SpeedGaugeView;

// The middle card of the results screen's standard layout: how accurately the
// drill's targets went, in the section its kind calls for (one key with its
// hesitation, errors and attempts; a list of keys, pairs or words with their
// accuracy; a speed cap, the speed ladder's gauge, the rhythm or starting
// speed; a partial figure; or too little data), then the transfer line and
// the week's change of the drilled target. Each key and word row it paints
// hands itself to `addHoverRow`, which opens its progress panel on hover.
namespace ResultsAccuracyCard {

// What the card shows; borrowed for the paint.
struct Inputs {
    const ResultsDisplayConfig& config;
    const DrillResult& result;
    const DrillDiagnosis& diagnosis;
    const std::optional<TargetAccuracyMeasures::WeeklyDelta>& weeklyDelta;
    const std::vector<double>& perWordWPMs;
    // The view's speed gauge, rendered into the speed ladder's section.
    std::function<SpeedGaugeView&()> speedGauge;
    // A painted key or word row (in painter coordinates): its target, accuracy and whether it is a word.
    std::function<void(QPainter& painter, const QRectF& rect, const std::string& target, double accuracy, bool isWord)>
        addHoverRow;
};
void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs);

}  // namespace ResultsAccuracyCard

}  // namespace tarnwick
