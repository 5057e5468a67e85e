#include "models/queries/KeyboardQueries.hpp"

#include <string>

#include "models/ChangeToken.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::keyboard_queries {

std::int64_t keyStatsChangeToken(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM key_stats_v2",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_daily",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_transitions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_trigrams"});
}

std::int64_t keyReasonsChangeToken(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM key_stats_v2",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_daily",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_transitions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_trigrams",
                                "SELECT COALESCE(MAX(rowid), 0) FROM finger_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM word_events"});
}

bool hasUnclassifiedCorrectedIndex(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
                                     std::string("idx_word_events_unclassified_corrected"))
               .value_or(0) > 0;
}

std::int64_t unclassifiedCorrectedWords(Connection& db) {
    return db
        .fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM word_events INDEXED BY idx_word_events_unclassified_corrected "
            "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL")
        .value_or(0);
}

}  // namespace tarnwick::keyboard_queries
