#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/records/AggregateStatRecords.hpp"
#include "models/records/KeyStat.hpp"

// The menu bar's reads of today's figures and the weak keys. Each runs one
// statement inside the caller's read, on any reader connection, and throws
// the database's error unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::menu_bar_queries {

// The daily row of `layoutID` on the day `dayKey`; none without one.
std::optional<DailyStat> dailyStat(Connection& db, const std::string& dayKey, const std::string& layoutID);
// The layout's key rows with presses and a key code.
std::vector<KeyStat> pressedKeyStats(Connection& db, const std::string& layoutID);
// The day's WPM of the bursts of exactly `inputSourceId`, weighted by their
// characters; none without bursts or characters. Cached.
std::optional<double> weightedBurstWPM(Connection& db, const std::string& dayKey, const std::string& inputSourceId);

}  // namespace tarnwick::menu_bar_queries
