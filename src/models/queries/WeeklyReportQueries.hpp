#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::weekly_report_queries {

// The weekly reports: one stored report per week and input source, the
// sources that have something to report, and the reads of one week's report.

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

// --- the reads of one week's report

// Each runs one statement, prepared for each call, inside the caller's read
// and throws the database's error unchanged. Sums and counts over no rows
// read as 0.

// The rows a week's report counts: their time inside [startMs, endMs) and not
// before `floorMs`, of one input source unless it is "" (all sources together).
struct Week {
    std::string_view inputSourceId;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::int64_t floorMs = 0;
};

// The WPM of the week's bursts (NULLs left out), ascending.
std::vector<double> burstSpeeds(Connection& db, const Week& week);

struct BurstCounts {
    std::int64_t total = 0;
    std::int64_t atLeast50 = 0;
    std::int64_t atLeast60 = 0;
    std::int64_t atLeast70 = 0;
    double weightedWpm = 0;  // weighted by the bursts' characters
};
BurstCounts burstCounts(Connection& db, const Week& week);

// The week's words: the user's passive typing in a named application.
struct WordCounts {
    std::int64_t total = 0;
    std::int64_t corrected = 0;
};

// One word of the week, as the letter pairs and the motor error rate read it.
struct WordRow {
    std::string finalWord;  // "" where NULL
    bool wasCorrected = false;
    bool wasMisspelled = false;
    std::optional<std::string> errorTypes;  // JSON array of error-kind names
};

// One lower-cased word of the week with a correction or a misspelling.
struct ProblemWordRow {
    std::string word;
    std::int64_t occurrences = 0;
    std::int64_t corrections = 0;
    std::int64_t errors = 0;  // corrected or misspelled
};
inline constexpr std::size_t kWeekProblemWords = 10;

// The week's words, read in one pass: their counts, the words oldest first,
// and the ten with the highest share of errors (then the most often typed,
// then by word).
struct WeekWords {
    WordCounts counts;
    std::vector<WordRow> rows;
    std::vector<ProblemWordRow> problemWords;
};
WeekWords weekWords(Connection& db, const Week& week);

// The week's drill sessions; of one source, those with a baseline of it.
struct DrillTotals {
    std::int64_t count = 0;
    double totalDurationMs = 0;
    double averageAccuracy = 0;
};
DrillTotals drillTotals(Connection& db, const Week& week);

// Whether transfer_tests has an input_source_id column. Cached.
bool transferTestsHaveSourceColumn(Connection& db);
// The transfer tests scheduled in the week, by status. A week of one source
// needs that column.
struct TransferTestCounts {
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t expired = 0;
    std::int64_t scheduled = 0;
};
TransferTestCounts transferTestCounts(Connection& db, const Week& week);

// The week_start_date of the newest stored report of the source; none
// without one. Cached.
std::optional<std::string> newestReportWeekStart(Connection& db, const std::string& inputSourceId);

}  // namespace tarnwick::weekly_report_queries
