#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "models/DatabaseManager.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kWindowMs = 2'592'000'000;  // 30 days
constexpr std::int64_t kRecentMs = 1'209'600'000;  // 14 days
constexpr std::int64_t kFetchLimit = 15;
constexpr std::int64_t kFetchCandidateLimit = 300;

constexpr const char* kNormalized = "LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', ''))";
constexpr const char* kNormalizedWe = "LOWER(REPLACE(REPLACE(we.final_word, '''', ''), '’', ''))";
constexpr const char* kHasError = "(was_corrected = 1 OR COALESCE(was_misspelled, 0) = 1)";

std::string problemWordsSql(bool withSource) {
    const std::string source = withSource ? " AND input_source_id = ?" : "";
    const std::string sourceWe = withSource ? " AND we.input_source_id = ?" : "";
    const std::string normalized = kNormalized;
    const std::string passive = DatabaseManager::passiveWordEventPredicate();
    const std::string passiveWe = DatabaseManager::passiveWordEventPredicate("we");
    return "WITH\n"
           "latest_passive_error AS (\n"
           "  SELECT " + normalized + " AS normalized_word, MAX(timestamp) AS latest_passive_error_ts\n"
           "  FROM word_events\n"
           "  WHERE 1=1" + source + "\n"
           "    AND timestamp >= ?\n"
           "    AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "    AND " + passive + "\n"
           "    AND " + kHasError + "\n"
           "    AND LENGTH(final_word) <= 25\n"
           "  GROUP BY " + normalized + "\n"
           "),\n"
           "base AS MATERIALIZED (\n"
           "  SELECT we.final_word AS final_word, we.first_attempt AS first_attempt,\n"
           "         " + kNormalizedWe + " AS normalized_word,\n"
           "         we.was_corrected AS was_corrected, COALESCE(we.was_misspelled, 0) AS was_misspelled,\n"
           "         we.timestamp AS timestamp\n"
           "  FROM word_events we\n"
           "  LEFT JOIN latest_passive_error lpe ON lpe.normalized_word = " + kNormalizedWe + "\n"
           "  WHERE 1=1" + sourceWe + "\n"
           "    AND we.timestamp >= ?\n"
           "    AND we.app_bundle_id IS NOT NULL AND we.app_bundle_id != ''\n"
           "    AND (\n"
           "      (" + passiveWe + ")\n"
           "      OR (\n"
           "        we.event_source = 'drill'\n"
           "        AND COALESCE(we.was_corrected, 0) = 0\n"
           "        AND COALESCE(we.was_misspelled, 0) = 0\n"
           "        AND lpe.latest_passive_error_ts IS NOT NULL\n"
           "        AND we.timestamp > lpe.latest_passive_error_ts\n"
           "      )\n"
           "    )\n"
           "    AND LENGTH(we.final_word) <= 25\n"
           "),\n"
           "passive_base AS (\n"
           "  SELECT final_word, " + normalized + " AS normalized_word, timestamp\n"
           "  FROM word_events\n"
           "  WHERE 1=1" + source + "\n"
           "    AND timestamp >= ?\n"
           "    AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "    AND " + passive + "\n"
           "    AND LENGTH(final_word) <= 25\n"
           "),\n"
           "recent AS (\n"
           "  SELECT *, ROW_NUMBER() OVER (PARTITION BY normalized_word ORDER BY timestamp DESC) AS rn FROM base\n"
           "),\n"
           "rolling AS (\n"
           "  SELECT normalized_word,\n"
           "         SUM((11.0 - rn) / 10.0) AS weighted_attempts,\n"
           "         SUM(CASE WHEN " + kHasError + " THEN (11.0 - rn) / 10.0 ELSE 0.0 END) AS weighted_errors,\n"
           "         SUM(CASE WHEN was_corrected = 1 THEN 1 ELSE 0 END) AS corrected_count,\n"
           "         SUM(CASE WHEN was_misspelled = 1 THEN 1 ELSE 0 END) AS misspelled_count,\n"
           "         SUM(CASE WHEN " + kHasError + " THEN 1 ELSE 0 END) AS raw_error_count,\n"
           "         COUNT(*) AS attempt_count\n"
           "  FROM recent WHERE rn <= 10\n"
           "  GROUP BY normalized_word\n"
           "),\n"
           "recent_14d AS (\n"
           "  SELECT normalized_word,\n"
           "         SUM(CASE WHEN " + kHasError + " AND timestamp >= ? THEN 1 ELSE 0 END) AS errors_14d\n"
           "  FROM base GROUP BY normalized_word\n"
           "  HAVING errors_14d >= 2\n"
           "),\n"
           "lifetime_errors AS (\n"
           "  SELECT normalized_word, SUM(CASE WHEN " + kHasError + " THEN 1 ELSE 0 END) AS lifetime_error_count\n"
           "  FROM base GROUP BY normalized_word\n"
           "),\n"
           "qualified AS (\n"
           "  SELECT normalized_word FROM rolling WHERE raw_error_count >= 2\n"
           "  UNION\n"
           "  SELECT rd.normalized_word FROM recent_14d rd\n"
           "  JOIN lifetime_errors le ON le.normalized_word = rd.normalized_word\n"
           "  JOIN rolling r ON r.normalized_word = rd.normalized_word\n"
           "  WHERE le.lifetime_error_count >= 3 AND (r.weighted_errors / r.weighted_attempts) >= ?\n"
           "),\n"
           "usage_30d AS (\n"
           "  SELECT normalized_word, SUM(CASE WHEN timestamp >= ? THEN 1 ELSE 0 END) AS attempts_30d\n"
           "  FROM passive_base GROUP BY normalized_word\n"
           "),\n"
           "passive_last_seen AS (\n"
           "  SELECT normalized_word, MAX(timestamp) AS last_seen FROM passive_base GROUP BY normalized_word\n"
           "),\n"
           "mistype AS (\n"
           "  SELECT normalized_word, first_attempt,\n"
           "         ROW_NUMBER() OVER (PARTITION BY normalized_word ORDER BY COUNT(*) DESC) AS rank\n"
           "  FROM base WHERE was_corrected = 1\n"
           "  GROUP BY normalized_word, first_attempt\n"
           "),\n"
           "latest_word AS (\n"
           "  SELECT normalized_word, final_word,\n"
           "         ROW_NUMBER() OVER (PARTITION BY normalized_word ORDER BY\n"
           "           CASE WHEN (INSTR(final_word, '''') > 0 OR INSTR(final_word, '’') > 0) THEN 0 ELSE 1 END ASC,\n"
           "           timestamp DESC) AS rank\n"
           "  FROM base\n"
           ")\n"
           "SELECT lw.final_word AS final_word,\n"
           "       r.raw_error_count AS error_count,\n"
           "       r.corrected_count AS corrected_count,\n"
           "       r.misspelled_count AS misspelled_count,\n"
           "       r.attempt_count AS attempt_count,\n"
           "       COALESCE(pl.last_seen, 0) AS last_seen,\n"
           "       COALESCE(m.first_attempt, lw.final_word) AS most_common_mistype,\n"
           "       r.weighted_errors / r.weighted_attempts AS error_rate,\n"
           "       (CAST(r.weighted_errors + ? AS REAL) / (r.weighted_attempts + ?))\n"
           "         * MIN(COALESCE(u.attempts_30d, 0) / ?, ?) AS priority_score\n"
           "FROM rolling r\n"
           "JOIN qualified q ON q.normalized_word = r.normalized_word\n"
           "JOIN latest_word lw ON lw.normalized_word = r.normalized_word AND lw.rank = 1\n"
           "LEFT JOIN usage_30d u ON u.normalized_word = r.normalized_word\n"
           "LEFT JOIN passive_last_seen pl ON pl.normalized_word = r.normalized_word\n"
           "LEFT JOIN mistype m ON m.normalized_word = r.normalized_word AND m.rank = 1\n"
           "ORDER BY priority_score DESC, error_rate DESC, last_seen DESC\n"
           "LIMIT ?";
}

// The rows' columns by name; a missing column reads as NULL.
class NamedColumns {
public:
    explicit NamedColumns(const Statement& statement) {
        for (int i = 0; i < statement.columnCount(); ++i) index_.emplace(std::string(statement.columnName(i)), i);
    }
    std::int64_t integer(const Statement& row, const std::string& name) const {
        const auto found = index_.find(name);
        if (found == index_.end() || row.columnType(found->second) != Statement::ValueType::integer) return 0;
        return row.columnInt64(found->second);
    }
    double real(const Statement& row, const std::string& name) const {
        const auto found = index_.find(name);
        return found == index_.end() ? 0.0 : DatabaseManager::lenientDouble(row, found->second);
    }
    std::string text(const Statement& row, const std::string& name) const {
        const auto found = index_.find(name);
        if (found == index_.end() || row.columnType(found->second) != Statement::ValueType::text) return {};
        return row.columnText(found->second);
    }

private:
    std::unordered_map<std::string, int> index_;
};

std::string withoutApostrophes(std::string text) {
    for (const std::string mark : {"'", "\u2019"}) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
    }
    return text;
}

}  // namespace

std::vector<DatabaseManager::ProblemWord> DatabaseManager::queryProblemWords(
    Connection& db, const std::unordered_set<std::string>& allowedWords, std::int64_t limit,
    std::int64_t candidateLimit, const std::optional<std::string>& inputSourceId, std::int64_t nowMs) {
    const std::int64_t windowStart = nowMs - kWindowMs;
    const std::int64_t recentStart = nowMs - kRecentMs;
    auto statement = db.prepare(problemWordsSql(inputSourceId.has_value()));
    int index = 0;
    const auto bindSource = [&] {
        if (inputSourceId) statement.bind(++index, *inputSourceId);
    };
    bindSource();
    statement.bind(++index, windowStart);
    bindSource();
    statement.bind(++index, windowStart);
    bindSource();
    statement.bind(++index, windowStart);
    statement.bind(++index, recentStart);
    statement.bind(++index, 0.05);
    statement.bind(++index, windowStart);
    statement.bind(++index, std::int64_t{1});
    statement.bind(++index, std::int64_t{4});
    statement.bind(++index, 30.0);
    statement.bind(++index, 3.3);
    statement.bind(++index, candidateLimit);

    std::vector<ProblemWord> words;
    std::optional<NamedColumns> columns;
    while (statement.step()) {
        if (!columns) columns.emplace(statement);
        std::string finalWord = columns->text(statement, "final_word");
        if (text::prefixCharacters(finalWord, 2).size() == finalWord.size()) continue;  // under 3 characters
        const std::string lower = text::lowercased(finalWord);
        if (!allowedWords.contains(lower) && !allowedWords.contains(withoutApostrophes(lower))) continue;
        words.push_back({std::move(finalWord), columns->text(statement, "most_common_mistype"),
                         columns->real(statement, "error_rate"), columns->integer(statement, "error_count"),
                         columns->integer(statement, "last_seen"), columns->integer(statement, "misspelled_count"),
                         columns->integer(statement, "corrected_count")});
    }
    std::stable_sort(words.begin(), words.end(), [](const ProblemWord& a, const ProblemWord& b) {
        if (a.errorRate != b.errorRate) return a.errorRate > b.errorRate;
        if (a.totalErrors != b.totalErrors) return a.totalErrors > b.totalErrors;
        return a.lastSeen > b.lastSeen;
    });
    if (static_cast<std::int64_t>(words.size()) > std::max<std::int64_t>(limit, 0)) {
        words.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    }
    return words;
}

std::vector<DatabaseManager::ProblemWord> DatabaseManager::fetchProblemWords(
    const std::optional<std::string>& inputSourceId) {
    auto pool = requireReader();
    const auto wordSet = dependencies_.currentWordSet ? dependencies_.currentWordSet() : nullptr;
    const std::int64_t now = currentTimeMs();
    return pool->read([&](Connection& reader) {
        static const std::unordered_set<std::string> kNoWords;
        return queryProblemWords(reader, wordSet ? *wordSet : kNoWords, kFetchLimit, kFetchCandidateLimit,
                                 inputSourceId, now);
    });
}

}  // namespace tarnwick
