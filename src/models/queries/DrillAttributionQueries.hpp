#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::drill_attribution_queries {

// What a drill did for the patterns it targeted: each baseline's attribution,
// measured against the pattern's statistics since the drill.

// Gains at or above this, on the 0-to-1 scale, count as improved.
inline constexpr double kAttributionImprovementThreshold = 0.02;
// Stored improvements closer than this to a new one are not rewritten.
inline constexpr double kAttributionRewriteTolerance = 0.001;
std::vector<DrillBaseline> fetchUnattributedBaselines(Connection& reader);
// Updates the baseline's attribution, or inserts its first one. A baseline
// without an id writes nothing.
void recordDrillAttribution(Connection& db, const DrillBaseline& baseline, double currentValue, double improvement,
                            std::int64_t occurrences, double computedAtMs, AttributionStatus status);
// Re-measures every attribution whose baseline still exists, all in one
// write; takes no writer when there is none.
void refreshDrillAttributions(DatabaseManager& manager);
std::vector<DrillAttribution> fetchAttributionsWithBaseline(Connection& reader);
void updateDrillAttributions(Connection& db, const std::vector<DrillAttribution>& attributions);
// The most recently computed attribution of each pattern of the source.
std::vector<DrillAttribution> fetchLatestDrillAttributions(Connection& reader, const std::string& inputSourceId);

}  // namespace tarnwick::drill_attribution_queries
