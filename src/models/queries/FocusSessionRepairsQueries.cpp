#include "models/queries/FocusSessionRepairsQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::focus_session_repairs_queries {

std::int64_t deleteStaleOpenSessions(Connection& db) {
    db.run("DELETE FROM focus_sessions\n"
           "WHERE end_time IS NULL\n"
           "  AND start_time < (strftime('%s','now','-10 minutes')*1000)");
    return db.changes();
}

std::int64_t closedSessionCount(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT COUNT(*)\nFROM focus_sessions\nWHERE end_time IS NOT NULL").value_or(0);
}

std::int64_t recomputeClosedSessionAverageWPM(Connection& db) {
    db.run("UPDATE focus_sessions\n"
           "SET avg_wpm = (\n"
           "  SELECT SUM(wpm * char_count) * 1.0 / NULLIF(SUM(char_count), 0)\n"
           "  FROM typing_bursts\n"
           "  WHERE typing_bursts.start_ts >= focus_sessions.start_time\n"
           "    AND typing_bursts.start_ts <= focus_sessions.end_time\n"
           ")\n"
           "WHERE end_time IS NOT NULL");
    return db.changes();
}

}  // namespace tarnwick::focus_session_repairs_queries
