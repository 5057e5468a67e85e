#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/records/OverviewProjectionRecords.hpp"

namespace tarnwick {

class Connection;

// The overview's day rows over a span of days in one statement, for the
// builds that read the whole history at once. Word events are scoped as the
// projection scopes them ('' also matches NULL); bursts by exact equality.

// The burst columns of the day rows (the weighted WPM sums, the peak and the
// burst count) of every day from `firstDayKey` to `lastDayKey` (inclusive;
// none leaves that side open), as `computeOverviewDayRow` gives them day by
// day; date ascending.
std::vector<OverviewProjectionDayRow> fetchOverviewBurstDayRows(Connection& db, const std::string& inputSourceId,
                                                                const std::optional<std::string>& firstDayKey,
                                                                const std::optional<std::string>& lastDayKey);

// The application rows of the days `dayKeys`, as `computeOverviewAppDayRows`
// gives them day by day (one statement for them all once the overview's copy
// of the words holds every word); by day in the given order, a day listed
// twice once.
std::vector<OverviewProjectionAppDayRow> fetchOverviewAppDayRows(Connection& db, const std::string& inputSourceId,
                                                                 const std::vector<std::string>& dayKeys,
                                                                 const std::set<std::string>& excludedBundleIds);

}  // namespace tarnwick
