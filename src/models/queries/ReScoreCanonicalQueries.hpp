#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The reads and writes of the canonical daily-statistics rescore's steps: the
// dedupe repair it waits for, the days of passive words and of daily rows it
// rebuilds, and its audit rows. Each function runs on the connection it is
// given and throws the database's error unchanged; the writes need the writer.
// Daily rows match a source as COALESCE(input_source_id, '') = the source.
namespace tarnwick::re_score_canonical_queries {

// The status of the newest pipeline_v1_dedupe repair's last row; none
// without such a row, or before `data_repairs` exists.
std::optional<std::string> dedupeRepairStatus(Connection& db);

// The least input_source_id of the word events, '' included; none when
// every word has none. One index seek.
std::optional<std::string> firstWordEventSource(Connection& db);
// The least input_source_id of the word events above `source`. One index seek.
std::optional<std::string> wordEventSourceAfter(Connection& db, const std::string& source);
// The local days ("yyyy-MM-dd", ascending) of the passive words stored with
// exactly `inputSourceId`, at or after `fromMs` (none: all of them). A seek per day.
std::vector<std::string> passiveWordDaysOfSource(Connection& db, const std::string& inputSourceId,
                                                 std::optional<std::int64_t> fromMs = std::nullopt);
// As `passiveWordDaysOfSource`, for the passive words stored without a source.
std::vector<std::string> passiveWordDaysWithoutSource(Connection& db,
                                                      std::optional<std::int64_t> fromMs = std::nullopt);
// Two days before the start of `day` read as UTC, in milliseconds since 1970:
// a time no local start of that day precedes. None for text SQLite reads as no date.
std::optional<std::int64_t> twoDaysBeforeDayMs(Connection& db, const std::string& day);
// Visits the dates of the source's daily rows from `earliest` on, as stored
// (unordered); a day is valid during its visit only.
void visitDailyStatsDaysFrom(Connection& db, const std::string& inputSourceId, const std::string& earliest,
                             const std::function<void(std::string_view day)>& visit);

// The average speed of the source's daily row of `date`; none without the row or its speed.
std::optional<double> storedAverageWpm(Connection& db, const std::string& date, const std::string& inputSourceId);

// One partition's audit; the texts are read during the call only.
struct AuditRow {
    std::int64_t repairVersion = 0;
    std::string_view date;
    std::string_view inputSourceId;
    std::optional<double> preAvgWpm, postAvgWpm, deltaAbs, deltaPct;
    std::int64_t totalWords = 0;
    std::int64_t companionRowCount = 0;
    std::string_view reviewStatus;
    std::int64_t createdMs = 0;
};
// Inserts the audit row of the version, date and source, or replaces its figures.
void upsertAudit(Connection& db, const AuditRow& row);

}  // namespace tarnwick::re_score_canonical_queries
