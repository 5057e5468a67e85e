#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::drill_session_read_queries {

// The stored drill sessions as the drill screens read them: the newest ones,
// gauntlet bests and counts, and the time drilled today.
//
// Gauntlet runs are sessions of format "gauntlet" and every finger drill,
// whatever its stored format.

// The newest `limit` sessions of `drillType`, newest first.
std::vector<DrillSession> fetchRecentDrillSessions(Connection& reader, const std::string& drillType,
                                                   std::int64_t limit);
// The 16 newest sessions, newest first.
std::vector<DrillSession> fetchLatestDrillSessions(Connection& reader);
// The fastest gauntlet run over `targets` (exact text) at 80 % accuracy or
// more; none when no run qualifies.
std::optional<std::int64_t> fetchGauntletPersonalBest(Connection& reader, const std::string& targets);
// Gauntlet runs over `targets` since the start of the current calendar week.
std::int64_t countGauntletSessionsThisWeek(DatabaseManager& manager, const std::string& targets);
std::int64_t countGauntletSessionsSince(Connection& reader, const std::string& targets, std::int64_t sinceMs);
// Milliseconds of every drill since local midnight.
std::int64_t fetchTodayDrillDurationMs(DatabaseManager& manager);
std::int64_t fetchDrillDurationSinceMs(Connection& reader, std::int64_t sinceMs);
// Local midnight of the first day of the week that holds `nowMs`, in the
// current locale's calendar; `nowMs` itself when the calendar cannot say.
std::int64_t startOfWeekMs(std::int64_t nowMs);
// Local midnight of the day that holds `nowMs`; `nowMs` when unknown.
std::int64_t startOfDayMs(std::int64_t nowMs);

}  // namespace tarnwick::drill_session_read_queries
