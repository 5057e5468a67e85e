#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coaching/CoachingTypes.hpp"
#include "models/records/InsightObservation.hpp"

namespace tarnwick {

class DatabaseManager;

// "<insight type name>|<target value>"; nothing after the bar without a target.
std::string noveltyKey(InsightType type, const std::optional<AttributionTarget>& target);

// Observations by novelty key, each list in input order (newest first as the
// database returns them).
std::map<std::string, std::vector<InsightObservation>> groupObservationsByTypeAndTarget(
    const std::vector<InsightObservation>& observations);

// Lowers the novelty of a candidate that repeats, unchanged, a stored insight
// about the same target: 0.3 after more than two such rows, else 0.0.
std::vector<InsightCandidate> applyInsightNovelty(const std::vector<InsightCandidate>& candidates,
                                                  const std::vector<InsightObservation>& observations);

// The first three ranked insights as a compact JSON array; "[]" when empty.
std::string makeRankerRationaleJSON(const std::vector<RankedInsight>& ranked);
// The affinity map keyed by drill type name; "{}" when empty, "[]" when it cannot be encoded.
std::string makeDrillTypeAffinityJSON(const std::map<DrillType, double>& affinity);

// The primary row and, with a secondary insight, the secondary row.
std::pair<InsightObservation, std::optional<InsightObservation>> makeInsightObservations(
    const CoachingReport& report, const RenderedCoaching& rendered, const std::vector<RankedInsight>& ranked,
    std::int64_t sessionId);

// Stores the rows in one write; throws when the database is not running or
// an insert fails (then neither row is stored).
void writeInsightObservation(const CoachingReport& report, const RenderedCoaching& rendered,
                             const std::vector<RankedInsight>& ranked, std::int64_t sessionId, DatabaseManager& db);

}  // namespace tarnwick
