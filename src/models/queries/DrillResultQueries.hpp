#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/queries/AccuracyProgress.hpp"
#include "models/records/DrillRecords.hpp"
#include "vocabulary/DrillTargetKind.hpp"
#include "vocabulary/SideFinding.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::drill_result_queries {

// What the results screen reads after a drill: the drill's newest session,
// the pairs it missed beside its targets, and the progress of drilled keys
// and words.

// The words of the drill session stored at `sessionTimestampMs` (its drill
// rows share the session's time), in the order they were written.
std::vector<DrillWordAttempt> fetchDrillSessionWordAttempts(Connection& db, std::int64_t sessionTimestampMs);

// The newest drill session of a target; sessions stored without a kind
// match on their targets text alone.
std::optional<std::int64_t> fetchLatestDrillSessionId(Connection& db, DrillTargetKind kind, const std::string& targets);
// Letter pairs missed in the drill words of one session (from its start
// to one minute past its end), apart from the drill's own target pairs;
// most missed first, then in text order, at most `limit`.
std::vector<SideFinding> fetchDrillSideFindings(Connection& db, std::int64_t drillSessionId, DrillTargetKind kind,
                                                const std::string& targetText, const std::vector<std::string>& targets,
                                                std::int64_t limit);
inline constexpr std::int64_t kSideFindingGraceMs = 60000;
// The first and current accuracy of drilled keys and words; an empty list
// returns at once, without touching the database.
std::map<std::string, diagnosis_history_queries::AccuracyProgress> fetchKeyAccuracyProgress(DatabaseManager& manager,
                                                                                  const std::vector<std::string>& keys);
std::map<std::string, diagnosis_history_queries::AccuracyProgress> fetchWordAccuracyProgress(
    DatabaseManager& manager, const std::vector<std::string>& words);

}  // namespace tarnwick::drill_result_queries
