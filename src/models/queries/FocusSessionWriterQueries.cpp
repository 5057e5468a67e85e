#include "models/queries/FocusSessionWriterQueries.hpp"

#include <string>

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::focus_session_writer_queries {

std::optional<double> averageBurstWpm(Connection& db, std::int64_t startMs, std::int64_t endMs) {
    return db
        .fetchOne<std::optional<double>>(
            "SELECT SUM(wpm * char_count) * 1.0 / NULLIF(SUM(char_count), 0) AS avg_wpm\n"
            "FROM typing_bursts\n"
            "WHERE start_ts >= :session_start AND start_ts <= :session_end",
            startMs, endMs)
        .value_or(std::nullopt);
}

std::int64_t passiveWordCount(Connection& db, std::int64_t startMs, std::int64_t endMs) {
    return db
        .fetchOne<std::optional<std::int64_t>>(
            "SELECT COUNT(*)\nFROM word_events\n"
            "WHERE timestamp >= :session_start AND timestamp <= :session_end\nAND " +
                query_conventions::passiveWordEventPredicate(),
            startMs, endMs)
        .value_or(std::nullopt)
        .value_or(0);
}

std::optional<double> passiveCleanWordPercent(Connection& db, std::int64_t startMs, std::int64_t endMs) {
    return db
        .fetchOne<std::optional<double>>(
            "SELECT AVG(CASE WHEN was_corrected = 0 THEN 1.0 ELSE 0.0 END) * 100.0\nFROM word_events\n"
            "WHERE timestamp >= :session_start AND timestamp <= :session_end\nAND " +
                query_conventions::passiveWordEventPredicate(),
            startMs, endMs)
        .value_or(std::nullopt);
}

}  // namespace tarnwick::focus_session_writer_queries
