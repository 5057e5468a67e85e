#include "models/queries/OverviewStoreQueries.hpp"

#include "models/ChangeToken.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::overview_store_queries {

std::int64_t refreshWatermark(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM typing_bursts",
                                "SELECT COALESCE(MAX(rowid), 0) FROM word_events",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_steps",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_steps"});
}

bool isNewestSessionComplete(Connection& db, const std::string& inputSourceId) {
    return db.fetchOne<std::int64_t>(
                 "SELECT completed_at_ms IS NOT NULL AND COALESCE(step_count, 0) > 0\n"
                 "FROM (SELECT completed_at_ms, step_count\nFROM curriculum_sessions\n"
                 "WHERE input_source_id IS NULL OR input_source_id = ?\n"
                 "ORDER BY id DESC\nLIMIT 1)",
                 inputSourceId)
               .value_or(0) != 0;
}

}  // namespace tarnwick::overview_store_queries
