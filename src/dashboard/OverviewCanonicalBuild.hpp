#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dashboard/OverviewData.hpp"
#include "dashboard/OverviewProjectionEngine.hpp"

namespace tarnwick {

class DatabaseManager;

// The canonical overview of an input source: every range computed from the
// raw tables with the projection's arithmetic, nothing stored. Its reads
// start together on the read queue of the calling thread's query intent and
// are taken in a fixed order; the first that fails cancels the others, waits
// for them and fails the build with its error. The whole-history reads (the
// per-day burst and application figures, the word counts) are split into
// spans or groups of days that run side by side; once the overview's copy of
// the words is filled, the whole history's word count is one read of its
// per-word sums.
struct OverviewCanonicalBuild {
    using DayWindow = OverviewProjectionEngine::DayWindow;

    // Blocks; the placeholder for a source without typing.
    static OverviewSnapshot load(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs);
    // The same ranges as `load` gives them, of `ranges` only; Today alone
    // skips the reads no Today figure needs (the other ranges' windows, the
    // application rows of past days).
    static std::map<OverviewTimeRange, OverviewData> loadRanges(DatabaseManager& db, const std::string& inputSourceId,
                                                                std::int64_t nowMs,
                                                                const std::set<OverviewTimeRange>& ranges);

    // Disjoint day spans, newest first, that together hold every day key:
    // the days after today, the last year in eight spans, the nine years
    // before it year by year, and everything older.
    static std::vector<DayWindow> historySpans(std::int64_t nowMs);
};

}  // namespace tarnwick
