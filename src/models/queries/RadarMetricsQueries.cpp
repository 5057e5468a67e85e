#include "models/queries/RadarMetricsQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::radar_metrics_queries {

std::vector<RadarFocusSessionQueries::ConsistencyRow> consistencySessions(Connection& db, std::int64_t fromMs,
                                                                          std::int64_t toMs,
                                                                          std::int64_t minimumWords) {
    auto statement = db.prepare(
        "SELECT avg_wpm AS wpm, start_time AS ts FROM focus_sessions "
        "WHERE end_time IS NOT NULL AND start_time >= ? AND start_time <= ? "
        "AND avg_wpm IS NOT NULL AND avg_wpm > 0 AND total_words >= ?");
    statement.bindAll(fromMs, toMs, minimumWords);
    const QueryRowColumns columns(statement);
    std::vector<RadarFocusSessionQueries::ConsistencyRow> rows;
    while (statement.step()) rows.push_back(RadarFocusSessionQueries::ConsistencyRow::decode(columns, statement));
    return rows;
}

void forEachKeyMastery(Connection& db, const std::function<void(const KeyMastery&)>& visit) {
    auto statement = db.prepare(
        "SELECT keycode, mastery_score AS mastery, total_presses AS presses FROM key_stats_v2 "
        "WHERE mastery_score IS NOT NULL AND total_presses > 0 AND keycode >= 0");
    const QueryRowColumns columns(statement);
    while (statement.step()) {
        visit({columns.optionalInteger(statement, "keycode"), columns.optionalReal(statement, "mastery"),
               columns.optionalInteger(statement, "presses")});
    }
}

}  // namespace tarnwick::radar_metrics_queries
