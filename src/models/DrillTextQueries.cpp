#include "models/DrillTextQueries.hpp"

#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::drill_text_queries {

namespace {

// One fixed "<column> LIKE ? ESCAPE '\'" per pattern, joined; parenthesised.
std::string patternClause(std::size_t count, PatternJoin join, const char* column) {
    std::string clause = "(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) clause += join == PatternJoin::any ? " OR " : " AND ";
        clause += column;
        clause += " LIKE ? ESCAPE '\\'";
    }
    return clause + ")";
}

template <typename... Rest>
void bindFrom(Statement& statement, int& index, const Rest&... rest) {
    (statement.bind(++index, rest), ...);
}

}  // namespace

std::string likeContaining(const std::string& pattern) {
    std::string escaped = "%";
    for (char c : pattern) {
        if (c == '%' || c == '_' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped + "%";
}

std::vector<TieredWordRow> tieredWords(Connection& db, const std::vector<std::string>& patterns, PatternJoin join,
                                       const std::string& inputSourceId, std::int64_t minLength,
                                       std::int64_t maxLength, std::int64_t minOccurrences) {
    if (patterns.empty()) return {};
    // LIKE folds ASCII case as LOWER does, so a word's case variants match
    // alike and the per-word filters hold for the whole group.
    const std::string grouped =
        drill_word_summaries::ready(db)
            ? "SELECT LOWER(final_word) AS final_word, "
              "CAST(SUM(passive_real_wrong) AS REAL) / SUM(passive_real_words) AS error_rate, "
              "SUM(passive_real_words) AS freq FROM drill_word_summaries WHERE " +
                  patternClause(patterns.size(), join, "final_word") +
                  " AND passive_real_words > 0 AND final_word NOT GLOB '*[0-9]*' AND input_source_id = ? "
                  "AND LENGTH(final_word) BETWEEN ? AND ? "
                  "GROUP BY LOWER(final_word) HAVING SUM(passive_real_words) >= ?"
            : "SELECT LOWER(final_word) AS final_word, "
              "CAST(SUM(CASE WHEN was_corrected = 1 OR was_misspelled = 1 THEN 1 ELSE 0 END) AS REAL) / COUNT(*) "
              "AS error_rate, COUNT(*) AS freq FROM word_events WHERE " +
                  patternClause(patterns.size(), join, "final_word") + " AND is_real_word = 1 AND (" +
                  query_conventions::passiveWordEventPredicate() +
                  ") AND final_word NOT GLOB '*[0-9]*' AND input_source_id = ? AND LENGTH(final_word) BETWEEN ? AND ? "
                  "GROUP BY LOWER(final_word) HAVING COUNT(*) >= ?";
    const std::string sql =
        "SELECT final_word, error_rate, freq, CASE WHEN error_rate > 0.1 THEN 'problem' "
        "WHEN freq >= 3 AND error_rate <= 0.05 THEN 'strong' "
        "WHEN freq BETWEEN 1 AND 3 AND error_rate = 0.0 THEN 'stretch' ELSE 'strong' END AS tier FROM (" +
        grouped + ") ORDER BY CASE WHEN error_rate > 0.1 THEN 0 WHEN freq >= 3 THEN 1 ELSE 2 END, RANDOM() LIMIT 80";
    auto statement = db.cached(sql);
    int index = 0;
    for (const auto& pattern : patterns) statement->bind(++index, likeContaining(pattern));
    bindFrom(*statement, index, inputSourceId, minLength, maxLength, minOccurrences);
    std::vector<TieredWordRow> rows;
    while (statement->step()) {
        rows.push_back({statement->columnText(0), query_conventions::lenientDouble(*statement, 1),
                        statement->columnInt64(2), statement->columnText(3)});
    }
    return rows;
}

std::vector<std::string> drillOnlyWords(Connection& db, const std::vector<std::string>& patterns, PatternJoin join,
                                        const std::string& inputSourceId, bool lowercasePatterns) {
    if (patterns.empty()) return {};
    const bool summarized = drill_word_summaries::ready(db);
    const std::string having = summarized
                                   ? " AND input_source_id = ? GROUP BY LOWER(final_word) HAVING SUM(drill_words) > 0 "
                                     "AND SUM(passive_words) = 0"
                                   : " AND input_source_id = ? GROUP BY LOWER(final_word) "
                                     "HAVING SUM(CASE WHEN event_source = 'drill' THEN 1 ELSE 0 END) > 0 "
                                     "AND SUM(CASE WHEN (" +
                                         query_conventions::passiveWordEventPredicate() + ") THEN 1 ELSE 0 END) = 0";
    const std::string sql = "SELECT LOWER(final_word) AS final_word FROM " +
                            std::string(summarized ? "drill_word_summaries" : "word_events") +
                            " WHERE " + patternClause(patterns.size(), join, "LOWER(final_word)") + having;
    auto statement = db.cached(sql);
    int index = 0;
    for (const auto& pattern : patterns) {
        statement->bind(++index, likeContaining(lowercasePatterns ? text::lowercased(pattern) : pattern));
    }
    statement->bind(++index, inputSourceId);
    std::vector<std::string> words;
    while (statement->step()) words.push_back(statement->columnText(0));
    return words;
}

std::vector<std::string> frequentOwnWords(Connection& db, const std::string& inputSourceId, std::int64_t minLength,
                                          std::int64_t maxLength, std::int64_t limit) {
    if (drill_word_summaries::ready(db)) {
        return db.fetchColumn<std::string>(
            "SELECT final_word FROM drill_word_summaries WHERE input_source_id = ? AND passive_real_words >= 2 "
            "AND final_word NOT GLOB '*[0-9]*' AND final_word = LOWER(final_word) "
            "AND LENGTH(final_word) BETWEEN ? AND ? ORDER BY RANDOM() LIMIT ?",
            inputSourceId, minLength, maxLength, limit);
    }
    const std::string sql = "SELECT final_word FROM word_events WHERE is_real_word = 1 AND input_source_id = ? AND (" +
                            query_conventions::passiveWordEventPredicate() +
                            ") AND final_word NOT GLOB '*[0-9]*' AND final_word = LOWER(final_word) "
                            "AND LENGTH(final_word) BETWEEN ? AND ? GROUP BY final_word HAVING COUNT(*) >= 2 "
                            "ORDER BY RANDOM() LIMIT ?";
    return db.fetchColumn<std::string>(sql, inputSourceId, minLength, maxLength, limit);
}

std::vector<std::string> realWordCandidates(Connection& db, const std::string& pattern,
                                            const std::string& inputSourceId, std::int64_t minLength,
                                            std::int64_t limit) {
    const std::string sql =
        drill_word_summaries::ready(db)
            ? "SELECT LOWER(final_word) AS final_word FROM drill_word_summaries "
              "WHERE LOWER(final_word) LIKE ? ESCAPE '\\' AND input_source_id = ? AND app_real_wrong > 0 "
              "AND final_word NOT GLOB '*[0-9]*' AND LENGTH(final_word) BETWEEN ? AND ? "
              "GROUP BY LOWER(final_word) "
              "ORDER BY SUM(app_real_wrong) DESC, MAX(app_real_wrong_last_ms) DESC, final_word ASC LIMIT ?"
            : "SELECT LOWER(final_word) AS final_word FROM word_events WHERE LOWER(final_word) LIKE ? ESCAPE '\\' "
              "AND is_real_word = 1 AND input_source_id = ? AND app_bundle_id IS NOT NULL AND app_bundle_id <> '' "
              "AND (" +
                  query_conventions::passiveWordEventPredicate() +
                  ") AND final_word NOT GLOB '*[0-9]*' AND LENGTH(final_word) BETWEEN ? AND ? "
                  "AND (COALESCE(was_corrected, 0) = 1 OR COALESCE(was_misspelled, 0) = 1) "
                  "GROUP BY LOWER(final_word) "
                  "ORDER BY SUM(CASE WHEN was_corrected = 1 OR was_misspelled = 1 THEN 1 ELSE 0 END) DESC, "
                  "MAX(timestamp) DESC, COUNT(*) DESC, final_word ASC LIMIT ?";
    return db.fetchColumn<std::string>(sql, likeContaining(text::lowercased(pattern)), inputSourceId, minLength,
                                       std::int64_t{18}, limit);
}

std::vector<WordErrorRate> errorRateWords(Connection& db, const std::string& pattern,
                                          const std::string& inputSourceId, std::int64_t minOccurrences) {
    const auto rows = [](Statement& statement) {
        std::vector<WordErrorRate> rates;
        while (statement.step())
            rates.push_back({statement.columnText(0), query_conventions::lenientDouble(statement, 1)});
        return rates;
    };
    if (drill_word_summaries::ready(db)) {
        auto statement = db.cached(
            "SELECT final_word, CAST(passive_real_wrong AS REAL) / passive_real_words AS error_rate "
            "FROM drill_word_summaries WHERE final_word LIKE ? ESCAPE '\\' AND passive_real_words > 0 "
            "AND final_word NOT GLOB '*[0-9]*' AND LENGTH(final_word) >= 4 AND input_source_id = ? "
            "AND passive_real_words >= ? ORDER BY RANDOM() LIMIT 200");
        statement->bindAll(likeContaining(pattern), inputSourceId, minOccurrences);
        return rows(*statement);
    }
    const std::string sql =
        "SELECT final_word, CAST(SUM(CASE WHEN was_corrected = 1 OR was_misspelled = 1 THEN 1 ELSE 0 END) AS REAL) "
        "/ COUNT(*) AS error_rate FROM word_events WHERE final_word LIKE ? ESCAPE '\\' AND is_real_word = ? "
        "AND final_word NOT GLOB '*[0-9]*' AND LENGTH(final_word) >= 4 AND input_source_id = ? AND (" +
        query_conventions::passiveWordEventPredicate() +
        ") GROUP BY final_word HAVING COUNT(*) >= ? ORDER BY RANDOM() LIMIT 200";
    auto statement = db.cached(sql);
    statement->bindAll(likeContaining(pattern), std::int64_t{1}, inputSourceId, minOccurrences);
    return rows(*statement);
}

std::map<std::string, double> trigramTransitionRates(Connection& db, const std::string& inputSourceId,
                                                     const std::string& a, const std::string& b,
                                                     const std::string& c) {
    auto statement = db.cached(
        "SELECT from_char, to_char, error_rate FROM letter_transitions WHERE input_source_id = ? "
        "AND ((from_char = ? AND to_char = ?) OR (from_char = ? AND to_char = ?))");
    statement->bindAll(inputSourceId, a, b, b, c);
    std::map<std::string, double> rates;
    while (statement->step()) {
        const auto from = statement->isNull(0) ? std::string() : statement->columnText(0);
        const auto to = statement->isNull(1) ? std::string() : statement->columnText(1);
        rates[from + to] = statement->isNull(2) ? 0.0 : statement->columnDouble(2);
    }
    return rates;
}

}  // namespace tarnwick::drill_text_queries
