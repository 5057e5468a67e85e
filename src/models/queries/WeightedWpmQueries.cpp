#include "models/queries/WeightedWpmQueries.hpp"

#include "models/DatabaseManager.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick::weighted_wpm_queries {
namespace {

constexpr const char* kWeightedWpm = "SUM(wpm * char_count) / NULLIF(SUM(char_count), 0)";
constexpr const char* kTopRowTable = "typing_bursts INDEXED BY idx_typing_bursts_insight_toprow_cover";

std::optional<double> optionalReal(const Statement& row, int column) {
    switch (row.columnType(column)) {
        case Statement::ValueType::real: return row.columnDouble(column);
        case Statement::ValueType::integer: return static_cast<double>(row.columnInt64(column));
        default: return std::nullopt;
    }
}

std::optional<double> runWeightedWpm(Connection& db, const std::string& sql, const std::vector<std::string>& args) {
    auto statement = db.prepare(sql);
    for (std::size_t i = 0; i < args.size(); ++i) statement.bind(static_cast<int>(i) + 1, args[i]);
    if (!statement.step()) return std::nullopt;
    return optionalReal(statement, 0);
}

std::map<std::string, double> runDailyWeightedWpm(Connection& db, const std::string& sql,
                                                  const std::vector<std::string>& args) {
    auto statement = db.prepare(sql);
    for (std::size_t i = 0; i < args.size(); ++i) statement.bind(static_cast<int>(i) + 1, args[i]);
    std::map<std::string, double> days;
    while (statement.step()) {
        if (statement.columnType(0) != Statement::ValueType::text) continue;
        if (auto wpm = optionalReal(statement, 1)) days[statement.columnText(0)] = *wpm;
    }
    return days;
}

std::vector<std::string> rangeArguments(const std::string& startDayKey, const std::string& endDayKey,
                                        const std::optional<std::string>& inputSourceId) {
    std::vector<std::string> args{startDayKey, endDayKey};
    if (inputSourceId) args.push_back(*inputSourceId);
    return args;
}

std::string sourceCondition(const std::optional<std::string>& inputSourceId) {
    return inputSourceId ? " AND input_source_id = ?" : "";
}

std::string topRowWeightedWpmSql() {
    return std::string("SELECT ") + kWeightedWpm + " AS weighted_wpm FROM " + kTopRowTable +
           " WHERE date >= ? AND date <= ? AND input_source_id = ?";
}

}  // namespace

std::optional<double> fetchWeightedWPM(Connection& db, const std::string& startDayKey, const std::string& endDayKey,
                                       const std::optional<std::string>& inputSourceId) {
    return runWeightedWpm(db,
                          std::string("SELECT ") + kWeightedWpm +
                              " AS weighted_wpm FROM typing_bursts WHERE date >= ? AND date <= ?" +
                              sourceCondition(inputSourceId),
                          rangeArguments(startDayKey, endDayKey, inputSourceId));
}

std::optional<double> fetchWeightedWPM(DatabaseManager& manager, std::chrono::system_clock::time_point start,
                                       std::chrono::system_clock::time_point end,
                                       const std::optional<std::string>& inputSourceId) {
    const std::string startKey = formatDayKey(start), endKey = formatDayKey(end);
    return manager.scheduledRead("database_manager_weighted_wpm.fetch_weighted_wpm", [&](Connection& reader) {
        return fetchWeightedWPM(reader, startKey, endKey, inputSourceId);
    });
}

std::optional<double> fetchAllTimeWeightedWPM(Connection& db, const std::optional<std::string>& inputSourceId) {
    std::vector<std::string> args;
    if (inputSourceId) args.push_back(*inputSourceId);
    return runWeightedWpm(
        db, std::string("SELECT ") + kWeightedWpm + " AS weighted_wpm FROM typing_bursts WHERE 1 = 1" +
                sourceCondition(inputSourceId),
        args);
}

std::map<std::string, double> fetchDailyWeightedWPM(Connection& db, const std::string& startDayKey,
                                                    const std::string& endDayKey,
                                                    const std::optional<std::string>& inputSourceId) {
    return runDailyWeightedWpm(db,
                               std::string("SELECT date, ") + kWeightedWpm +
                                   " AS weighted_wpm FROM typing_bursts WHERE date >= ? AND date <= ?" +
                                   sourceCondition(inputSourceId) + " GROUP BY date",
                               rangeArguments(startDayKey, endDayKey, inputSourceId));
}

std::map<std::string, double> fetchDailyWeightedWPM(DatabaseManager& manager,
                                                    std::chrono::system_clock::time_point start,
                                                    std::chrono::system_clock::time_point end,
                                                    const std::optional<std::string>& inputSourceId) {
    const std::string startKey = formatDayKey(start), endKey = formatDayKey(end);
    return manager.scheduledRead("database_manager_weighted_wpm.fetch_daily_weighted_wpm", [&](Connection& reader) {
        return fetchDailyWeightedWPM(reader, startKey, endKey, inputSourceId);
    });
}

std::vector<TypingBurst> fetchTypingBursts(Connection& db, const std::string& startDayKey, const std::string& endDayKey,
                                           const std::optional<std::string>& inputSourceId) {
    const std::string sql = "SELECT * FROM typing_bursts WHERE date >= ? AND date <= ?" +
                            sourceCondition(inputSourceId) + " ORDER BY start_ts ASC";
    if (inputSourceId) return fetchRecords<TypingBurst>(db, sql, startDayKey, endDayKey, *inputSourceId);
    return fetchRecords<TypingBurst>(db, sql, startDayKey, endDayKey);
}

std::vector<TypingBurst> fetchTypingBursts(DatabaseManager& manager, std::chrono::system_clock::time_point start,
                                           std::chrono::system_clock::time_point end,
                                           const std::optional<std::string>& inputSourceId) {
    const std::string startKey = formatDayKey(start), endKey = formatDayKey(end);
    return manager.scheduledRead("database_manager_weighted_wpm.fetch_typing_bursts", [&](Connection& reader) {
        return fetchTypingBursts(reader, startKey, endKey, inputSourceId);
    });
}

std::optional<double> fetchBestDailyWeightedWPM(Connection& db, const std::string& inputSourceId) {
    return runWeightedWpm(db,
                          std::string("SELECT MAX(daily_wpm) AS best_wpm FROM (SELECT ") + kWeightedWpm +
                              " AS daily_wpm FROM " + kTopRowTable + " WHERE input_source_id = ? GROUP BY date)",
                          {inputSourceId});
}

std::vector<DailyStat> fetchSourceDailyStats(Connection& db, const std::string& startDayKey,
                                             const std::string& endDayKey, const std::string& inputSourceId) {
    return fetchRecords<DailyStat>(
        db, "SELECT * FROM daily_stats WHERE date >= ? AND date <= ? AND input_source_id = ? ORDER BY date ASC",
        startDayKey, endDayKey, inputSourceId);
}

std::map<std::string, double> fetchSourceDailyWeightedWPM(Connection& db, const std::string& startDayKey,
                                                          const std::string& endDayKey,
                                                          const std::string& inputSourceId) {
    return runDailyWeightedWpm(db,
                               std::string("SELECT date, ") + kWeightedWpm + " AS weighted_wpm FROM " + kTopRowTable +
                                   " WHERE date >= ? AND date <= ? AND input_source_id = ? GROUP BY date",
                               {startDayKey, endDayKey, inputSourceId});
}

LegacyInsightTopRowMetrics fetchLegacyInsightTopRowMetrics(DatabaseManager& manager,
                                                           std::chrono::system_clock::time_point todayStart,
                                                           std::chrono::system_clock::time_point now,
                                                           std::chrono::system_clock::time_point weekStart,
                                                           std::chrono::system_clock::time_point previousWeekStart,
                                                           std::chrono::system_clock::time_point previousWeekEnd,
                                                           const std::string& inputSourceId) {
    const std::string k1 = formatDayKey(todayStart), k2 = formatDayKey(now), k3 = formatDayKey(weekStart),
                      k4 = formatDayKey(previousWeekStart), k5 = formatDayKey(previousWeekEnd);
    return manager.scheduledRead(
        "database_manager_weighted_wpm.fetch_legacy_insight_top_row_metrics", [&](Connection& reader) {
            const std::string rangeSql = topRowWeightedWpmSql();
            LegacyInsightTopRowMetrics metrics;
            metrics.todayWpm = runWeightedWpm(reader, rangeSql, {k1, k2, inputSourceId});
            metrics.bestDailyWpm = fetchBestDailyWeightedWPM(reader, inputSourceId);
            metrics.weekWpm = runWeightedWpm(reader, rangeSql, {k3, k2, inputSourceId});
            metrics.previousWeekWpm = runWeightedWpm(reader, rangeSql, {k4, k5, inputSourceId});
            metrics.weekStats = fetchSourceDailyStats(reader, k3, k2, inputSourceId);
            metrics.previousWeekStats = fetchSourceDailyStats(reader, k4, k5, inputSourceId);
            metrics.weekBurstWpm = fetchSourceDailyWeightedWPM(reader, k3, k2, inputSourceId);
            return metrics;
        });
}

}  // namespace tarnwick::weighted_wpm_queries
