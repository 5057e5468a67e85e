#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/records/OverviewProjectionRecords.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::overview_projection_queries {

// The overview projection's own tables: its meta and snapshot rows per input
// source, and the projected day and application-day rows.
//
// Run inside the caller's read or write; every statement error is thrown.

std::optional<OverviewProjectionMetaRecord> fetchOverviewProjectionMeta(Connection& db,
                                                                        const std::string& inputSourceId);
std::optional<OverviewProjectionSnapshotRecord> fetchOverviewProjectionSnapshot(Connection& db,
                                                                                const std::string& inputSourceId);
// The stored day keys of the source, ascending.
std::vector<std::string> fetchProjectedDays(Connection& db, const std::string& inputSourceId);
std::vector<OverviewProjectionDayRow> fetchOverviewProjectionDayRows(Connection& db, const std::string& inputSourceId);
// Ordered by date, then bundle id.
std::vector<OverviewProjectionAppDayRow> fetchOverviewProjectionAppDayRows(Connection& db,
                                                                           const std::string& inputSourceId);
// Replaces every day and app-day row of the source with the given ones;
// other sources are untouched. A duplicate key throws.
void replaceOverviewProjectionRows(Connection& db, const std::string& inputSourceId,
                                   const std::vector<OverviewProjectionDayRow>& dayRows,
                                   const std::vector<OverviewProjectionAppDayRow>& appDayRows);
// Replaces the day row and application rows of one day of the source; no
// day row removes the day.
void replaceOverviewProjectionDay(Connection& db, const std::string& inputSourceId, const std::string& dayKey,
                                  const std::optional<OverviewProjectionDayRow>& dayRow,
                                  const std::vector<OverviewProjectionAppDayRow>& appDayRows);
// Recomputes the given days of every projected input source from the
// capture tables, inside the caller's write transaction: jobs that rewrite
// past days in place call it so that no projection keeps their stale
// figures. The next refresh recomputes the snapshot.
void reprojectOverviewDays(Connection& db, const std::vector<std::string>& dayKeys);
// Insert or overwrite every column; an absent optional stores NULL.
void upsertOverviewProjectionMeta(Connection& db, const OverviewProjectionMetaRecord& meta);
void upsertOverviewProjectionSnapshot(Connection& db, const OverviewProjectionSnapshotRecord& snapshot);

}  // namespace tarnwick::overview_projection_queries
