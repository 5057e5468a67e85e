#include "models/queries/ReScoreLanguageQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::re_score_language_queries {

std::vector<StoredWord> passiveWordsBetween(Connection& db, std::int64_t fromMs, std::int64_t toMs) {
    static const std::string sql =
        "SELECT id, timestamp, final_word, matched_language FROM word_events\n"
        "WHERE timestamp >= ? AND timestamp <= ?\n  AND " +
        query_conventions::passiveWordEventPredicate() + "\nORDER BY timestamp ASC, id ASC";
    std::vector<StoredWord> words;
    auto statement = db.cached(sql);
    statement->bindAll(fromMs, toMs);
    while (statement->step()) {
        words.push_back({statement->column<std::int64_t>(0), statement->column<std::int64_t>(1),
                         statement->column<std::optional<std::string>>(2).value_or(std::string()),
                         statement->column<std::optional<std::string>>(3)});
    }
    return words;
}

void updateWordScoring(Connection& db, const WordScoring& scoring) {
    db.run(
        "UPDATE word_events\nSET was_misspelled = ?, is_real_word = ?, matched_language = ?\n"
        "WHERE id = ?",
        scoring.wasMisspelled, scoring.isRealWord, scoring.matchedLanguage, scoring.id);
}

std::vector<std::string> wordDaysSince(Connection& db, std::int64_t sinceMs) {
    return db.fetchColumn<std::string>(
        "SELECT DISTINCT date(timestamp / 1000, 'unixepoch', 'localtime') AS date\n"
        "FROM word_events\nWHERE timestamp >= ?\nORDER BY date ASC",
        sinceMs);
}

std::vector<std::string> daysWithoutAverageWpmSince(Connection& db, std::int64_t sinceMs) {
    return db.fetchColumn<std::string>(
        "SELECT DISTINCT date FROM daily_stats\n"
        "WHERE avg_wpm IS NULL\n"
        "  AND date >= date(?/1000, 'unixepoch', 'localtime')\n"
        "ORDER BY date ASC",
        sinceMs);
}

bool dayHasPassiveWords(Connection& db, const std::string& day) {
    // A day without words would otherwise read the whole table.
    static const std::string sql = "SELECT EXISTS(\n    SELECT 1 FROM word_events\n    WHERE " +
                                   query_conventions::localDayMatch("timestamp") + "\n      AND " +
                                   query_conventions::passiveWordEventPredicate() + "\n    LIMIT 1\n)";
    return db.fetchOne<std::int64_t>(sql, day, day, day).value_or(0) == 1;
}

}  // namespace tarnwick::re_score_language_queries
