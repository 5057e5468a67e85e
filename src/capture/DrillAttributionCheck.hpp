#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;

// The database queries the drill attribution check runs: the baselines that
// still wait for an attribution, the current measure (value, count) of a
// pattern, the store of one attribution and the refresh of the stored ones.
struct DrillAttributionQueries {
    std::function<std::vector<DrillBaseline>(Connection& reader)> fetchUnattributedBaselines;
    std::function<std::optional<std::pair<double, std::int64_t>>(
        Connection& reader, const std::string& pattern, PatternType type, const std::string& inputSourceId)>
        measurePattern;
    std::function<void(Connection& writer, const DrillBaseline& baseline, double currentValue, double improvement,
                       std::int64_t occurrences, double computedAt, bool noChange)>
        upsertAttribution;
    std::function<void(DatabaseManager& db)> refreshAttributions;

    // The installed queries; until the database layer installs its own, no
    // baseline is ever found and the check has nothing to do.
    static DrillAttributionQueries standard();
    static void install(DrillAttributionQueries queries);
};

// New typing of a pattern needed before a drill's effect on it is judged.
inline constexpr std::int64_t kDrillAttributionMinimumOccurrences = 30;
// Improvements below this count as no change.
inline constexpr double kDrillAttributionImprovementThreshold = 0.02;

// Measures every drilled pattern that has no attribution yet against its
// baseline and stores an attribution once enough new typing of it was seen;
// then refreshes the stored attributions. True when every step succeeded; a
// failure is logged and answers false, keeping what was stored before it.
bool runDrillAttributionCheck(DatabaseManager& db);
bool runDrillAttributionCheck(DatabaseManager& db, const DrillAttributionQueries& queries);

}  // namespace tarnwick
