#include "models/queries/MenuBarQueries.hpp"

#include "models/db/Statement.hpp"
#include "models/records/RecordMapping.hpp"

namespace tarnwick::menu_bar_queries {

std::optional<DailyStat> dailyStat(Connection& db, const std::string& dayKey, const std::string& layoutID) {
    return fetchRecord<DailyStat>(db, "SELECT * FROM daily_stats WHERE date = ? AND input_source_id = ?", dayKey,
                                  layoutID);
}

std::vector<KeyStat> pressedKeyStats(Connection& db, const std::string& layoutID) {
    return fetchRecords<KeyStat>(
        db, "SELECT * FROM key_stats_v2 WHERE total_presses > 0 AND keycode >= 0 AND input_source_id = ?", layoutID);
}

std::optional<double> weightedBurstWPM(Connection& db, const std::string& dayKey, const std::string& inputSourceId) {
    auto statement = db.cached(
        "SELECT SUM(wpm * char_count) / NULLIF(SUM(char_count), 0) AS weighted_wpm "
        "FROM typing_bursts INDEXED BY idx_typing_bursts_insight_toprow_cover "
        "WHERE date = ? AND input_source_id = ?");
    statement->bindAll(dayKey, inputSourceId);
    if (!statement->step()) return std::nullopt;
    switch (statement->columnType(0)) {
        case Statement::ValueType::real:
            return statement->columnDouble(0);
        case Statement::ValueType::integer:
            return static_cast<double>(statement->columnInt64(0));
        default:
            return std::nullopt;
    }
}

}  // namespace tarnwick::menu_bar_queries
