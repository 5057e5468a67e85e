#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "vocabulary/DrillTargetKind.hpp"

namespace tarnwick {
class Connection;
class Preferences;
}

namespace tarnwick::cold_start_queries {

// The cold-start baseline (the first days of ordinary typing before the
// coach ranks anything) and the counts of drill sessions of a target.

inline constexpr const char* kBaselineColdStartCompletedKey = "baseline_cold_start_completed_at_ms";
inline constexpr std::int64_t kBaselineDayMinimumCharacters = 500;
inline constexpr std::int64_t kBaselineDaysRequired = 5;
// The days with at least 500 characters of non-drill words, while fewer
// than 5; none once the baseline is complete (marked in `defaults`, the
// standard preferences unless given).
std::optional<std::int64_t> countBaselineTypingDays(Connection& db);
std::optional<std::int64_t> countBaselineTypingDays(Connection& db, Preferences& defaults);
// The match of drill sessions to a target: the same kind, or none stored.
inline constexpr const char* kDrillTargetCondition =
    "(target_kind = ? OR (target_kind IS NULL AND ? = ?)) AND targets = ?";
// The arguments of `kDrillTargetCondition`: the kind's raw value three times, then the targets.
std::array<std::string, 4> drillTargetArguments(DrillTargetKind kind, const std::string& targets);
std::int64_t countDrillSessions(DrillTargetKind kind, const std::string& targets, Connection& db);
std::optional<std::int64_t> fetchFirstDrillSessionTimestamp(DrillTargetKind kind, const std::string& targets,
                                                            Connection& db);

}  // namespace tarnwick::cold_start_queries
