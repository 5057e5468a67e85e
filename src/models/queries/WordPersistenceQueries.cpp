#include "models/queries/WordPersistenceQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::word_persistence_queries {

std::optional<StoredPassiveWord> storedPassiveWord(Connection& db, const AttemptID& attemptId) {
    auto statement = db.cached(
        "SELECT id, timestamp, "
        "(was_corrected = 1 AND classified_at_ms IS NULL AND classification_quarantined_at_ms IS NULL) "
        "AS needs_classification_handoff "
        "FROM word_events WHERE event_source = 'passive' AND attempt_id = ? LIMIT 1");
    statement->bindAll(attemptId.rawValue);
    if (!statement->step()) return std::nullopt;
    return StoredPassiveWord{statement->columnInt64(0), statement->columnInt64(1), statement->columnInt64(2) != 0};
}

}  // namespace tarnwick::word_persistence_queries
