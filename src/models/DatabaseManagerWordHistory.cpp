#include "models/DatabaseManager.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

// The SQL side of `normalizedHistoryWord`; the database's LOWER folds ASCII only.
constexpr const char* kNormalizedFinalWord = "LOWER(REPLACE(REPLACE(final_word, '''', ''), '\u2019', ''))";

// Occurrences 1-10 weigh 1.0 down to 0.1, occurrences 11-20 the same again.
constexpr std::int64_t kTrendWindow = 10;
constexpr std::int64_t kTrendRowLimit = 20;

}  // namespace

std::string DatabaseManager::normalizedHistoryWord(std::string_view word) {
    std::string lowered = text::lowercased(word);
    std::string out;
    out.reserve(lowered.size());
    constexpr std::string_view rightQuote = "\u2019";
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        if (lowered[i] == '\'') continue;
        if (std::string_view(lowered).substr(i).starts_with(rightQuote)) {
            i += rightQuote.size() - 1;
            continue;
        }
        out += lowered[i];
    }
    return out;
}

std::map<std::string, DatabaseManager::WordTrendSignal> DatabaseManager::fetchWordTrendSignals(
    const std::vector<std::string>& words, const std::optional<std::string>& inputSourceId) {
    if (words.empty()) return {};
    auto pool = requireReader();
    std::set<std::string> distinct;
    for (const auto& word : words) distinct.insert(normalizedHistoryWord(word));
    if (distinct.empty()) return {};

    std::string list;
    for (const auto& placeholder : sqlPlaceholders(distinct)) list += (list.empty() ? "" : ",") + placeholder;
    const std::string normalized = kNormalizedFinalWord;
    const std::string sql =
        "WITH base AS (\n"
        "  SELECT " + normalized + " AS normalized_word, was_corrected,\n"
        "    COALESCE(was_misspelled, 0) AS was_misspelled, timestamp,\n"
        "    ROW_NUMBER() OVER (PARTITION BY " + normalized + " ORDER BY timestamp DESC) AS rn\n"
        "  FROM word_events\n"
        "  WHERE " + normalized + " IN (" + list + ")" + (inputSourceId ? " AND input_source_id = ?" : "") + "\n"
        "    AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
        "    AND " + passiveWordEventPredicate() + "\n"
        "    AND LENGTH(final_word) <= 25\n"
        "), windowed AS (\n"
        "  SELECT normalized_word,\n"
        "    SUM(CASE WHEN rn <= ? THEN (? + 1 - rn) * 1.0 / ? ELSE 0 END) AS recent_weight,\n"
        "    SUM(CASE WHEN rn <= ? AND (was_corrected = 1 OR was_misspelled = 1)\n"
        "        THEN (? + 1 - rn) * 1.0 / ? ELSE 0 END) AS recent_weighted_errors,\n"
        "    SUM(CASE WHEN rn > ? AND rn <= ? THEN (? + 11 - rn) * 1.0 / ? ELSE 0 END) AS previous_weight,\n"
        "    SUM(CASE WHEN rn > ? AND rn <= ? AND (was_corrected = 1 OR was_misspelled = 1)\n"
        "        THEN (? + 11 - rn) * 1.0 / ? ELSE 0 END) AS previous_weighted_errors\n"
        "  FROM base\n"
        "  WHERE rn <= ?\n"
        "  GROUP BY normalized_word\n"
        ")\n"
        "SELECT normalized_word,\n"
        "  CASE WHEN recent_weight > 0 THEN recent_weighted_errors / recent_weight ELSE 0.0 END AS recent_error_rate,\n"
        "  CASE WHEN previous_weight > 0 THEN previous_weighted_errors / previous_weight ELSE NULL END"
        " AS previous_error_rate\n"
        "FROM windowed";

    return pool->read([&](Connection& reader) {
        auto statement = reader.prepare(sql);
        int index = 0;
        for (const auto& word : distinct) statement.bind(++index, word);
        if (inputSourceId) statement.bind(++index, *inputSourceId);
        for (int i = 0; i < 6; ++i) statement.bind(++index, kTrendWindow);
        for (int i = 0; i < 2; ++i) {
            statement.bind(++index, kTrendWindow);
            statement.bind(++index, kTrendRowLimit);
            statement.bind(++index, kTrendWindow);
            statement.bind(++index, kTrendWindow);
        }
        statement.bind(++index, kTrendRowLimit);
        std::map<std::string, WordTrendSignal> signals;
        while (statement.step()) {
            WordTrendSignal signal;
            signal.recentErrorRate = lenientDouble(statement, 1);
            if (!statement.isNull(2)) signal.previousErrorRate = lenientDouble(statement, 2);
            signals[statement.columnType(0) == Statement::ValueType::text ? statement.columnText(0) : ""] = signal;
        }
        return signals;
    });
}

std::map<std::string, std::int64_t> DatabaseManager::fetchLastDrilledTimestamps(const std::vector<std::string>& words,
                                                                               const std::string& inputSourceId) {
    if (words.empty()) return {};
    auto pool = requireReader();
    std::string list;
    for (const auto& placeholder : sqlPlaceholders(words)) list += (list.empty() ? "" : ",") + placeholder;
    const std::string sql =
        "SELECT final_word, MAX(timestamp) AS last_drilled FROM word_events\n"
        "WHERE app_bundle_id = ? AND input_source_id = ? AND final_word IN (" + list + ")\n"
        "GROUP BY final_word";
    return pool->read([&](Connection& reader) {
        auto statement = reader.prepare(sql);
        int index = 0;
        statement.bind(++index, kDrillBundleId);
        statement.bind(++index, inputSourceId);
        for (const auto& word : words) statement.bind(++index, word);
        std::map<std::string, std::int64_t> lastDrilled;
        while (statement.step()) {
            if (statement.columnType(0) != Statement::ValueType::text) continue;
            lastDrilled[statement.columnText(0)] =
                statement.columnType(1) == Statement::ValueType::integer ? statement.columnInt64(1) : 0;
        }
        return lastDrilled;
    });
}

std::optional<KeystrokeReplay> DatabaseManager::fetchLatestCorrectedKeystrokeReplay(Connection& reader,
                                                                                    const std::string& word) {
    return fetchRecord<KeystrokeReplay>(reader,
                                        "SELECT kr.* FROM keystroke_replay kr\n"
                                        "JOIN word_events we ON we.id = kr.word_event_id\n"
                                        "WHERE we.final_word = ? AND we.was_corrected = 1 AND " +
                                            passiveWordEventPredicate("we") +
                                            "\nORDER BY we.timestamp DESC\nLIMIT 1",
                                        word);
}

}  // namespace tarnwick
