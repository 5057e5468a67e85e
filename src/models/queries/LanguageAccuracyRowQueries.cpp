#include "models/queries/LanguageAccuracyRowQueries.hpp"

#include "models/db/Statement.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordAccuracyQueries.hpp"

namespace tarnwick::language_accuracy_row_queries {

void forEachLanguage(Connection& reader, std::int64_t startMs, const std::optional<std::string>& inputSourceId,
                     const std::function<void(const LanguageWordCounts&)>& visit) {
    // The words the headline grades, so that the rows add up to it.
    std::string sql =
        "SELECT\n    COALESCE(NULLIF(matched_language, ''), 'unknown') AS lang,\n"
        "    COUNT(*) AS word_count,\n"
        "    SUM(CASE WHEN was_corrected = 0 AND COALESCE(was_misspelled, 0) = 0 THEN 1 ELSE 0 END) AS correct_count\n"
        "FROM word_events\nWHERE timestamp >= ?\n  AND " +
        query_conventions::passiveWordEventPredicate() + "\n  AND " + word_accuracy_queries::gradableWordPredicate();
    if (inputSourceId) sql += "\n  AND input_source_id = ?";
    sql += "\nGROUP BY lang";
    auto statement = reader.prepare(sql);
    statement.bind(1, startMs);
    if (inputSourceId) statement.bind(2, *inputSourceId);
    while (statement.step()) {
        if (statement.isNull(0) || statement.isNull(1)) continue;
        visit({statement.columnTextView(0), statement.columnInt64(1),
               statement.isNull(2) ? 0 : statement.columnInt64(2)});
    }
}

}  // namespace tarnwick::language_accuracy_row_queries
