#include "models/queries/WordAccuracyQueries.hpp"

#include <algorithm>

#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::word_accuracy_queries {
namespace {

constexpr const char* kGradableWordPredicate =
    "COALESCE(typing_domain, 'unknown') NOT IN ('code', 'terminal')\n"
    " AND (COALESCE(is_real_word, 0) = 1 OR COALESCE(was_misspelled, 0) = 1)\n"
    " AND NOT EXISTS (\n"
    "  SELECT 1 FROM learned_words lw\n"
    "  WHERE lw.word = LOWER(word_events.final_word)\n"
    "  AND lw.learned_at IS NOT NULL\n"
    " )";

constexpr const char* kMissSum =
    "COALESCE(SUM(CASE WHEN was_corrected = 1 OR COALESCE(was_misspelled, 0) = 1 THEN 1 ELSE 0 END), 0) AS misses";

constexpr const char* kLocalDay = "strftime('%Y-%m-%d', timestamp / 1000, 'unixepoch', 'localtime')";

std::int64_t integerOrZero(const Statement& row, int column) {
    return row.columnType(column) == Statement::ValueType::integer ? row.columnInt64(column) : 0;
}

}  // namespace

std::string gradableWordPredicate() { return kGradableWordPredicate; }

GradableWordCounts fetchGradableWordCounts(Connection& connection, const std::optional<std::string>& inputSourceId,
                                           std::optional<std::int64_t> startMs, std::optional<std::int64_t> endMs) {
    // One source's words are counted on the overview's narrow copy once it
    // holds every word: the same tests, kept as columns; its whole history
    // on the per-word sums, the learned words (a few) left out.
    const bool copied = inputSourceId && overview_words::ready(connection);
    if (copied && !startMs && !endMs) {
        auto statement = connection.prepare(
            "SELECT COALESCE(SUM(gradable_words), 0), COALESCE(SUM(missed_words), 0) FROM overview_word_grades g\n"
            "WHERE input_source_id = ? AND NOT EXISTS (\n"
            " SELECT 1 FROM learned_words lw WHERE lw.word = g.word_key AND lw.learned_at IS NOT NULL)");
        statement.bind(1, *inputSourceId);
        if (!statement.step()) return {};
        return {integerOrZero(statement, 0), integerOrZero(statement, 1)};
    }
    std::string sql = copied
                          // The learned words as one list, not a lookup per word of the window.
                          ? "SELECT COUNT(*) AS gradable, COALESCE(SUM(missed), 0) AS misses FROM overview_words w\n"
                            "WHERE passive = 1 AND gradable = 1 AND (w.word_key IS NULL OR w.word_key NOT IN (\n"
                            " SELECT lw.word FROM learned_words lw WHERE lw.learned_at IS NOT NULL))"
                          : std::string("SELECT COUNT(*) AS gradable, ") + kMissSum + " FROM word_events WHERE " +
                                query_conventions::passiveWordEventPredicate() + " AND " + kGradableWordPredicate;
    if (inputSourceId) sql += " AND input_source_id = ?";
    if (startMs) sql += " AND timestamp >= ?";
    if (endMs) sql += " AND timestamp < ?";
    auto statement = connection.prepare(sql);
    int index = 0;
    if (inputSourceId) statement.bind(++index, *inputSourceId);
    if (startMs) statement.bind(++index, *startMs);
    if (endMs) statement.bind(++index, *endMs);
    if (!statement.step()) return {};
    return {integerOrZero(statement, 0), integerOrZero(statement, 1)};
}

GradableWordCounts fetchGradableWordCounts(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                           std::optional<std::chrono::system_clock::time_point> start,
                                           std::optional<std::chrono::system_clock::time_point> end) {
    std::optional<std::int64_t> startMs, endMs;
    if (start) startMs = query_conventions::millisecondsSince1970(*start);
    if (end) endMs = query_conventions::millisecondsSince1970(*end);
    return manager.scheduledRead("database_manager_word_accuracy.fetch_gradable_word_counts",
                                 [inputSourceId, startMs, endMs](Connection& reader) {
                                     return fetchGradableWordCounts(reader, inputSourceId, startMs, endMs);
                                 });
}

std::vector<std::pair<std::string, double>> fetchDailyWordAccuracy(DatabaseManager& manager,
                                                                   const std::string& firstDayKey,
                                                                   const std::optional<std::string>& inputSourceId) {
    return manager.scheduledRead(
        "database_manager_word_accuracy.fetch_daily_word_accuracy", [firstDayKey, inputSourceId](Connection& reader) {
            std::string sql = std::string("SELECT ") + kLocalDay + " AS day, COUNT(*) AS gradable, " + kMissSum +
                              " FROM word_events WHERE " + query_conventions::passiveWordEventPredicate() + " AND " +
                              kGradableWordPredicate + " AND " + kLocalDay + " >= ?" +
                              // A range from two days before the UTC date, so the timestamp index
                              // skips the earlier history; the day test above stays exact.
                              " AND timestamp >= (CAST(strftime('%s', ?) AS INTEGER) - 172800) * 1000";
            if (inputSourceId) sql += " AND input_source_id = ?";
            sql += " GROUP BY day HAVING COUNT(*) > 0 ORDER BY day";
            auto statement = reader.prepare(sql);
            statement.bind(1, firstDayKey);
            statement.bind(2, firstDayKey);
            if (inputSourceId) statement.bind(3, *inputSourceId);
            std::vector<std::pair<std::string, double>> days;
            while (statement.step()) {
                std::string day =
                    statement.columnType(0) == Statement::ValueType::text ? statement.columnText(0) : std::string();
                const std::int64_t gradable = integerOrZero(statement, 1);
                const std::int64_t misses = integerOrZero(statement, 2);
                const double accuracy = gradable < 1
                                            ? 0.0
                                            : static_cast<double>(std::max<std::int64_t>(0, gradable - misses)) /
                                                  static_cast<double>(gradable) * 100.0;
                days.emplace_back(std::move(day), accuracy);
            }
            return days;
        });
}

}  // namespace tarnwick::word_accuracy_queries
