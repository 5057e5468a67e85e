#include "models/queries/ErrorClassifierBackfillQueries.hpp"

#include "models/queries/QueryConventions.hpp"

namespace tarnwick::error_classifier_backfill_queries {

std::int64_t idBeforeFirstWordFrom(Connection& db, std::int64_t cutoffMs) {
    // The "+" keeps SQLite from walking the whole table in id order to find
    // the minimum: the time index finds it.
    return db
        .fetchOne<std::int64_t>(
            "SELECT COALESCE(MIN(+id) - 1, (SELECT MAX(id) FROM word_events), 0) FROM word_events "
            "WHERE timestamp >= ?",
            cutoffMs)
        .value_or(0);
}

std::vector<UnclassifiedWord> unclassifiedCorrectedWords(Connection& db, std::int64_t cutoffMs, std::int64_t afterId,
                                                         std::int64_t limit) {
    auto statement = db.prepare(
        "SELECT id, first_attempt, final_word\nFROM word_events\nWHERE was_corrected = 1\n"
        "  AND error_types IS NULL\n  AND classified_at_ms IS NULL\n"
        "  AND (typing_domain IS NULL OR typing_domain != 'terminal')\n  AND timestamp >= ?\n  AND " +
        query_conventions::passiveWordEventPredicate() + "\n  AND id > ?\nORDER BY id\nLIMIT ?");
    statement.bindAll(cutoffMs, afterId, limit);
    std::vector<UnclassifiedWord> words;
    while (statement.step()) {
        if (statement.isNull(0)) continue;
        words.push_back({statement.columnInt64(0), statement.isNull(1) ? std::string() : statement.columnText(1),
                         statement.isNull(2) ? std::string() : statement.columnText(2)});
    }
    statement.reset();
    return words;
}

void setErrorTypes(Connection& db, std::int64_t id, const std::string& errorTypes) {
    db.run("UPDATE word_events SET error_types = ? WHERE id = ?", errorTypes, id);
}

}  // namespace tarnwick::error_classifier_backfill_queries
