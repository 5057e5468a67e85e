#include "models/queries/InsightsSnapshotQueries.hpp"

#include "models/ChangeToken.hpp"

namespace tarnwick::insights_snapshot_queries {

std::int64_t changeFingerprint(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM word_events",
                                "SELECT COALESCE(MAX(rowid), 0) FROM typing_bursts",
                                "SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(generated_at_ms), 0) FROM insight_cards_materialized",
                                "SELECT COALESCE(MAX(last_success_ms), 0) FROM insight_eval_state"});
}

}  // namespace tarnwick::insights_snapshot_queries
