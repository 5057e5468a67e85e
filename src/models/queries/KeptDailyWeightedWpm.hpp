#pragma once

// The char-weighted speed of each day of a source's bursts, kept in the
// encrypted database with where the bursts stood: a later read takes them
// from there and reads only the days of the bursts stored since, not every
// burst of the history again.
#include <map>
#include <optional>
#include <string>

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_daily_weighted_wpm {

inline constexpr const char* kKeyPrefix = "daily_weighted_wpm_kept_v1_";

std::string key(const std::string& inputSourceId);

// What `analysis_queries::fetchWeightedWPMByDate` gives for the whole
// history: from the kept record while it holds, with the days of the bursts
// stored since read again. `keep` receives the record to store when anything
// was read from the bursts (in a later write: the read never waits for the
// writer).
std::map<std::string, double> read(Connection& db, const std::string& inputSourceId,
                                   std::optional<std::string>& keep);

}  // namespace tarnwick::kept_daily_weighted_wpm
