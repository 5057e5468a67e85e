#pragma once

#include <optional>
#include <string>

#include "diagnosis/SessionFindings.hpp"
#include "insight_cards/InsightCandidate.hpp"
#include "stages/Classification.hpp"

namespace tarnwick {

class DatabaseManager;

// The leading drag fraction from which a pathology becomes coaching.
inline constexpr double kPathologyImpactDragThreshold = 0.05;

// The user's character-weighted typing speed on one input source (the plain
// mean of the bursts' speeds when they count no characters), or `fallback`
// when there is none or the read fails. Never throws.
double fetchBaselineWPM(const std::string& inputSourceId, double fallback, DatabaseManager& database);

// The motor pathology costing the user the most speed, as a coaching
// candidate, when it takes at least 5% of the typing time. Never throws.
std::optional<InsightCandidate> detectPathologyImpact(const SessionFindings& findings,
                                                      std::optional<TrainingRegime> regime,
                                                      const std::string& inputSourceId, DatabaseManager& database);

}  // namespace tarnwick
