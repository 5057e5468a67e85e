#include "models/queries/WeeklyReportQueries.hpp"

#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::weekly_report_queries {

void upsertWeeklyReport(const WeeklyReport& report, Connection& connection) {
    connection.run(
        "INSERT INTO weekly_reports (week_start_date, input_source_id, report_data, generated_at) "
        "VALUES (?, ?, ?, ?) "
        "ON CONFLICT(week_start_date, input_source_id) DO UPDATE SET "
        "report_data = excluded.report_data, generated_at = excluded.generated_at",
        report.weekStartDate, report.inputSourceId, report.reportData, report.generatedAt);
}

void saveWeeklyReport(DatabaseManager& manager, const WeeklyReport& report) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { upsertWeeklyReport(report, writer); });
    });
}

std::optional<WeeklyReport> fetchWeeklyReport(DatabaseManager& manager, const std::string& weekStartDate,
                                              const std::string& inputSourceId) {
    return manager.scheduledRead(
        "database_manager_weekly_reports.fetch_weekly_report", [weekStartDate, inputSourceId](Connection& reader) {
            return fetchRecord<WeeklyReport>(
                reader, "SELECT * FROM weekly_reports WHERE week_start_date = ? AND input_source_id = ? LIMIT 1",
                weekStartDate, inputSourceId);
        });
}

std::optional<WeeklyReport> fetchPreviousWeeklyReport(DatabaseManager& manager, const std::string& weekStartDate,
                                                      const std::string& inputSourceId) {
    return manager.scheduledRead("database_manager_weekly_reports.fetch_previous_weekly_report",
                                 [weekStartDate, inputSourceId](Connection& reader) {
                                     return fetchRecord<WeeklyReport>(
                                         reader,
                                         "SELECT * FROM weekly_reports WHERE input_source_id = ? "
                                         "AND week_start_date < ? ORDER BY week_start_date DESC LIMIT 1",
                                         inputSourceId, weekStartDate);
                                 });
}

std::vector<std::string> fetchReportInputSources(std::int64_t sinceMs, Connection& connection) {
    const std::string sql =
        "SELECT DISTINCT input_source_id FROM word_events "
        "WHERE timestamp >= ? AND timestamp >= ? AND input_source_id IS NOT NULL AND input_source_id <> '' AND " +
        query_conventions::passiveWordEventPredicate() +
        " UNION "
        "SELECT DISTINCT input_source_id FROM typing_bursts "
        "WHERE start_ts >= ? AND start_ts >= ? AND input_source_id IS NOT NULL AND input_source_id <> '' "
        "ORDER BY input_source_id";
    return connection.fetchColumn<std::string>(sql, sinceMs, kReportInputSourceFloorMs, sinceMs,
                                               kReportInputSourceFloorMs);
}

}  // namespace tarnwick::weekly_report_queries
