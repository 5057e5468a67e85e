#include "models/queries/OverviewProjectionQueries.hpp"

#include "models/OverviewProjectionRevision.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/records/OverviewProjectionRecords.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace tarnwick::overview_projection_queries {

std::optional<OverviewProjectionMetaRecord> fetchOverviewProjectionMeta(Connection& db,
                                                                        const std::string& inputSourceId) {
    return fetchRecord<OverviewProjectionMetaRecord>(
        db, "SELECT * FROM overview_projection_meta WHERE input_source_id = ?", inputSourceId);
}

std::optional<OverviewProjectionSnapshotRecord> fetchOverviewProjectionSnapshot(Connection& db,
                                                                                const std::string& inputSourceId) {
    return fetchRecord<OverviewProjectionSnapshotRecord>(
        db, "SELECT * FROM overview_projection_snapshot WHERE input_source_id = ?", inputSourceId);
}

std::vector<std::string> fetchProjectedDays(Connection& db, const std::string& inputSourceId) {
    return db.fetchColumn<std::string>(
        "SELECT date FROM overview_projection_day WHERE input_source_id = ? ORDER BY date ASC", inputSourceId);
}

std::vector<OverviewProjectionDayRow> fetchOverviewProjectionDayRows(Connection& db, const std::string& inputSourceId) {
    return fetchRecords<OverviewProjectionDayRow>(
        db, "SELECT * FROM overview_projection_day WHERE input_source_id = ? ORDER BY date ASC", inputSourceId);
}

std::vector<OverviewProjectionAppDayRow> fetchOverviewProjectionAppDayRows(Connection& db,
                                                                           const std::string& inputSourceId) {
    // The table scanned and the rows sorted here: through the key's index
    // each row is a seek of its own, and years of them take several times
    // the scan of the whole table.
    auto rows = fetchRecords<OverviewProjectionAppDayRow>(
        db, "SELECT * FROM overview_projection_app_day NOT INDEXED WHERE input_source_id = ?", inputSourceId);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.date, a.appBundleId) < std::tie(b.date, b.appBundleId);
    });
    return rows;
}

void replaceOverviewProjectionRows(Connection& db, const std::string& inputSourceId,
                                   const std::vector<OverviewProjectionDayRow>& dayRows,
                                   const std::vector<OverviewProjectionAppDayRow>& appDayRows) {
    db.run("DELETE FROM overview_projection_day WHERE input_source_id = ?", inputSourceId);
    db.run("DELETE FROM overview_projection_app_day WHERE input_source_id = ?", inputSourceId);
    if (!dayRows.empty()) {
        RecordInserter<OverviewProjectionDayRow> inserter(db);
        for (const auto& row : dayRows) inserter.insert(row);
    }
    if (!appDayRows.empty()) {
        RecordInserter<OverviewProjectionAppDayRow> inserter(db);
        for (const auto& row : appDayRows) inserter.insert(row);
    }
}

void upsertOverviewProjectionMeta(Connection& db, const OverviewProjectionMetaRecord& meta) {
    upsertRecord(db, meta, {"input_source_id"});
}

void upsertOverviewProjectionSnapshot(Connection& db, const OverviewProjectionSnapshotRecord& snapshot) {
    upsertRecord(db, snapshot, {"input_source_id"});
}

void replaceOverviewProjectionDay(Connection& db, const std::string& inputSourceId, const std::string& dayKey,
                                  const std::optional<OverviewProjectionDayRow>& dayRow,
                                  const std::vector<OverviewProjectionAppDayRow>& appDayRows) {
    db.run("DELETE FROM overview_projection_day WHERE input_source_id = ? AND date = ?", inputSourceId, dayKey);
    if (dayRow) {
        RecordInserter<OverviewProjectionDayRow> inserter(db);
        inserter.insert(*dayRow);
    }
    db.run("DELETE FROM overview_projection_app_day WHERE input_source_id = ? AND date = ?", inputSourceId, dayKey);
    if (!appDayRows.empty()) {
        RecordInserter<OverviewProjectionAppDayRow> inserter(db);
        for (const auto& row : appDayRows) inserter.insert(row);
    }
}

void reprojectOverviewDays(Connection& db, const std::vector<std::string>& dayKeys) {
    if (dayKeys.empty()) return;
    // Raised even with nothing projected yet: a first refresh may be reading.
    overview_projection_revision::raise(db);
    const auto sources =
        db.fetchColumn<std::string>("SELECT input_source_id FROM overview_projection_meta ORDER BY input_source_id");
    if (sources.empty()) return;  // nothing projected yet: the first refresh builds every day
    const auto excludedIds =
        db.fetchColumn<std::string>("SELECT app_bundle_id FROM excluded_apps ORDER BY app_bundle_id ASC");
    const std::set<std::string> excluded(excludedIds.begin(), excludedIds.end());
    std::set<std::string> days(dayKeys.begin(), dayKeys.end());
    days.erase(std::string());
    const std::vector<std::string> dayList(days.begin(), days.end());
    for (const auto& source : sources) {
        // The application rows of all the days in one read: the copy's quarter
        // hours answer a whole day at once, where a day alone walks its words.
        std::map<std::string, std::vector<OverviewProjectionAppDayRow>> appRows;
        for (auto& row : fetchOverviewAppDayRows(db, source, dayList, excluded)) {
            auto& dayRows = appRows[row.date];
            dayRows.push_back(std::move(row));
        }
        for (const auto& day : days)
            replaceOverviewProjectionDay(db, source, day,
                                         overview_source_queries::computeOverviewDayRow(db, source, day), appRows[day]);
    }
}

}  // namespace tarnwick::overview_projection_queries
