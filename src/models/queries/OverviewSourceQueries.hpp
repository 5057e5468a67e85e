#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/records/OverviewProjectionRecords.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::overview_source_queries {

// The overview's source reads, and the correction-cost providers its day
// rows take.
//
// The raw-table reads behind the overview projection, on the connection
// of its refresh. Word events are scoped by `inputSourceScopeClause`
// ('' also matches NULL); bursts and daily stats by exact equality.

struct OverviewSourceWatermarks {
    std::int64_t lastWordEventId = 0;
    std::int64_t lastTypingBurstId = 0;
    std::optional<std::string> lastDailyStatDate;
    std::string excludedAppsChecksum;
    bool operator==(const OverviewSourceWatermarks&) const = default;
};
// The checksum of the excluded bundle ids, sorted and joined by line feeds.
std::string fetchExcludedAppsChecksum(Connection& db);
OverviewSourceWatermarks fetchOverviewSourceWatermarks(Connection& db, const std::string& inputSourceId);
// Every local day key with stats, bursts or passive words; ascending, no ''.
std::vector<std::string> fetchOverviewSourceDays(Connection& db, const std::string& inputSourceId);
// The days touched since the watermarks of `meta`; ascending, no ''.
std::vector<std::string> fetchChangedOverviewDays(Connection& db, const std::string& inputSourceId,
                                                  const OverviewProjectionMetaRecord& meta);
// The projected row of one day; none for a day without stats, bursts or
// passive words (or a key that is no date).
std::optional<OverviewProjectionDayRow> computeOverviewDayRow(Connection& db, const std::string& inputSourceId,
                                                              const std::string& dayKey);
// One row per application with passive words on the day, most words first.
std::vector<OverviewProjectionAppDayRow> computeOverviewAppDayRows(Connection& db, const std::string& inputSourceId,
                                                                   const std::string& dayKey,
                                                                   const std::set<std::string>& excludedBundleIds);

// The time lost to corrections in one window, from the correction-time
// analysis: `minimumCleanSamples` clean words per length band, passive
// typing only. None when the window has no cost.
struct CorrectionCost {
    double totalDeltaMs = 0;
    std::int64_t correctedWordCount = 0;
    double totalTypingMs = 0;
};
using CorrectionCostProvider = std::function<std::optional<CorrectionCost>(
    Connection& db, std::int64_t startMs, std::optional<std::int64_t> endMs, std::int64_t minimumCleanSamples,
    const std::optional<std::string>& inputSourceId, bool passiveOnly)>;
// Installed by the analysis layer; without one a day has no correction cost.
void setCorrectionCostProvider(CorrectionCostProvider provider);
// The installed provider; empty when none is.
CorrectionCostProvider correctionCostProvider();
// The same cost of the passive words of one window, read in parts, each
// inside a read of its own that `readPart` runs, what is kept of the years
// that have ended stored by `writePart` inside a write; installed with the other.
using CorrectionCostPartsProvider = std::function<std::optional<CorrectionCost>(
    const std::function<void(const std::function<void(Connection&)>&)>& readPart,
    const std::function<void(const std::function<void(Connection&)>&)>& writePart, std::int64_t startMs,
    std::optional<std::int64_t> endMs, std::int64_t minimumCleanSamples, const std::string& inputSourceId)>;
void setCorrectionCostPartsProvider(CorrectionCostPartsProvider provider);
CorrectionCostPartsProvider correctionCostPartsProvider();

}  // namespace tarnwick::overview_source_queries
