#include "models/queries/TrainingStoreQueries.hpp"

#include "models/ChangeToken.hpp"

namespace tarnwick::training_store_queries {

std::int64_t changeFingerprint(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM word_events",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_v2",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_transitions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_steps",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_steps",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM drill_sessions"});
}

}  // namespace tarnwick::training_store_queries
