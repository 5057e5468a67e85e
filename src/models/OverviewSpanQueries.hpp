#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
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

// Every local day key from `firstDayKey` on (none: all of them) with stats,
// bursts or passive words of the source, as `fetchOverviewSourceDays` gives
// them; ascending, no ''. One index seek per day.
std::vector<std::string> fetchOverviewSourceDaysFrom(Connection& db, const std::string& inputSourceId,
                                                     const std::optional<std::string>& firstDayKey);
// The same before `untilDayKey` too (none: no end), for a list read in spans.
std::vector<std::string> fetchOverviewSourceDaysBetween(Connection& db, const std::string& inputSourceId,
                                                        const std::optional<std::string>& firstDayKey,
                                                        const std::optional<std::string>& untilDayKey);
// The source's first day of stats or bursts (two index seeks); none without any.
std::optional<std::string> fetchOverviewSourceFirstStatDay(Connection& db, const std::string& inputSourceId);

// The local day keys of the source's first and last word in the overview's
// copy of the words, as SQLite's 'localtime' gives them; none without any.
// Two index seeks.
std::optional<std::pair<std::string, std::string>> fetchOverviewWordDayBounds(Connection& db,
                                                                              const std::string& inputSourceId);

// The newest burst and word: their ids and instants, 0 without any. Rows
// stored later have larger ids.
struct OverviewHistoryMarks {
    std::int64_t burstId = 0;
    std::int64_t burstStartMs = 0;
    std::int64_t wordEventId = 0;
    std::int64_t wordTimestampMs = 0;
    bool operator==(const OverviewHistoryMarks&) const = default;
};
OverviewHistoryMarks fetchOverviewHistoryMarks(Connection& db);
// Whether the rows at `marks` are still the ones read then: another history
// (an import) would have others there. Two seeks.
bool overviewHistoryMarksHold(Connection& db, const OverviewHistoryMarks& marks);

// Whether rows stored after `marks` reach the bursts of the days before
// `firstDayKey` (a burst of such a day, or a word within the longest burst
// of that day's midnight), or the rows at the marks are no longer those
// (another history). Walks only the rows after the marks. Rows rewritten or
// removed in place are not seen: the writes that do so raise the overview
// projection's revision.
bool overviewHistoryChangedSince(Connection& db, const OverviewHistoryMarks& marks, const std::string& firstDayKey);

// The application rows of the days `dayKeys`, as `computeOverviewAppDayRows`
// gives them day by day (one statement for them all once the overview's copy
// of the words holds every word); by day in the given order, a day listed
// twice once.
std::vector<OverviewProjectionAppDayRow> fetchOverviewAppDayRows(Connection& db, const std::string& inputSourceId,
                                                                 const std::vector<std::string>& dayKeys,
                                                                 const std::set<std::string>& excludedBundleIds);

}  // namespace tarnwick
