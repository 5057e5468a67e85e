#include "models/queries/UnclassifiedWordsQueries.hpp"

#include <limits>
#include <string>

#include "models/UnclassifiedWordsIndex.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::unclassified_words_queries {

bool indexExists(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
                                     std::string(unclassified_words_index::kName))
               .value_or(0) != 0;
}

std::int64_t count(Connection& db) {
    return db
        .fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM word_events INDEXED BY idx_word_events_unclassified_corrected "
            "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL")
        .value_or(0);
}

std::int64_t countSince(Connection& db, std::int64_t sinceMs) {
    return countBetween(db, sinceMs, std::numeric_limits<std::int64_t>::max());
}

std::int64_t countBetween(Connection& db, std::int64_t startMs, std::int64_t endMs) {
    // Each branch a range of the index: its first column is the quarantine stamp.
    return db
        .fetchOne<std::int64_t>(
            "SELECT (SELECT COUNT(*) FROM word_events INDEXED BY idx_word_events_unclassified_corrected "
            "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL "
            "AND classification_quarantined_at_ms IS NULL AND timestamp >= ?1 AND timestamp < ?2) + "
            "(SELECT COUNT(*) FROM word_events INDEXED BY idx_word_events_unclassified_corrected "
            "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL "
            "AND classification_quarantined_at_ms IS NOT NULL AND timestamp >= ?1 AND timestamp < ?2)",
            startMs, endMs)
        .value_or(0);
}

}  // namespace tarnwick::unclassified_words_queries
