#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/db/Connection.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
class DatabaseManager;
}

namespace tarnwick::weekly_report_queries {

// The rows of the weekly reports: one stored report per week and input
// source, and the sources that have something to report.

// Words and bursts before 1 January 2024 never make a source reportable.
inline constexpr std::int64_t kReportInputSourceFloorMs = 1704067200000;
// One report per week and input source: a second save replaces the
// document and generation time and keeps the row's id.
void saveWeeklyReport(DatabaseManager& manager, const WeeklyReport& report);
void upsertWeeklyReport(const WeeklyReport& report, Connection& connection);
std::optional<WeeklyReport> fetchWeeklyReport(DatabaseManager& manager, const std::string& weekStartDate,
                                              const std::string& inputSourceId);
// The newest report of the source before `weekStartDate`, whatever the gap.
std::optional<WeeklyReport> fetchPreviousWeeklyReport(DatabaseManager& manager, const std::string& weekStartDate,
                                                      const std::string& inputSourceId);
// Sources with passive words or bursts since `sinceMs`, sorted.
std::vector<std::string> fetchReportInputSources(std::int64_t sinceMs, Connection& connection);

}  // namespace tarnwick::weekly_report_queries
