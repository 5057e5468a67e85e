#pragma once

#include <optional>
#include <vector>

#include "coaching/CoachingTypes.hpp"
#include "insight_cards/InsightDefinition.hpp"  // fnv1a64

namespace tarnwick {

// Scores the candidates and returns the best two (fewer when there are
// fewer), best first. `target` is what the drill trained; `signalScale` the
// spread of the user's recent results.
std::vector<RankedInsight> rankCoachingInsights(const std::vector<InsightCandidate>& candidates, DrillType drillType,
                                                const std::optional<AttributionTarget>& target, double signalScale);

}  // namespace tarnwick
