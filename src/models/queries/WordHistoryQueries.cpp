#include "models/queries/WordHistoryQueries.hpp"

#include <algorithm>
#include <unordered_map>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/KeptLastDrilled.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::word_history_queries {
namespace {

// The SQL side of `normalizedHistoryWord`; the database's LOWER folds ASCII only.
constexpr const char* kNormalizedFinalWord = "LOWER(REPLACE(REPLACE(final_word, '''', ''), '\u2019', ''))";

// Occurrences 1-10 weigh 1.0 down to 0.1, occurrences 11-20 the same again.
constexpr std::int64_t kTrendWindow = 10;
constexpr std::int64_t kTrendRowLimit = 20;

}  // namespace

std::string normalizedHistoryWord(std::string_view word) {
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

std::map<std::string, WordTrendSignal> fetchWordTrendSignals(DatabaseManager& manager,
                                                             const std::vector<std::string>& words,
                                                             const std::optional<std::string>& inputSourceId) {
    if (words.empty()) return {};
    auto pool = manager.requireReader();
    std::set<std::string> distinct;
    for (const auto& word : words) distinct.insert(normalizedHistoryWord(word));
    if (distinct.empty()) return {};

    // One word at a time, its newest rows found on the normalized-word index:
    // a window over every row of the words sorted all of their history in
    // memory (hundreds of thousands of rows for a common word in five years).
    const std::string normalized = kNormalizedFinalWord;
    const std::string sql =
        "SELECT COUNT(*),\n"
        "  SUM(CASE WHEN rn <= ?1 THEN (?1 + 1 - rn) * 1.0 / ?1 ELSE 0 END) AS recent_weight,\n"
        "  SUM(CASE WHEN rn <= ?1 AND (was_corrected = 1 OR was_misspelled = 1)\n"
        "      THEN (?1 + 1 - rn) * 1.0 / ?1 ELSE 0 END) AS recent_weighted_errors,\n"
        "  SUM(CASE WHEN rn > ?1 AND rn <= ?2 THEN (?1 + 11 - rn) * 1.0 / ?1 ELSE 0 END) AS previous_weight,\n"
        "  SUM(CASE WHEN rn > ?1 AND rn <= ?2 AND (was_corrected = 1 OR was_misspelled = 1)\n"
        "      THEN (?1 + 11 - rn) * 1.0 / ?1 ELSE 0 END) AS previous_weighted_errors\n"
        "FROM (\n"
        "  SELECT was_corrected, COALESCE(was_misspelled, 0) AS was_misspelled,\n"
        "    ROW_NUMBER() OVER (ORDER BY timestamp DESC) AS rn\n"
        "  FROM (\n"
        "    SELECT was_corrected, was_misspelled, timestamp FROM word_events\n"
        "    WHERE " +
        normalized + " = ?3" + (inputSourceId ? " AND input_source_id = ?4" : "") +
        "\n"
        "      AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
        "      AND " +
        query_conventions::passiveWordEventPredicate() +
        "\n"
        "      AND LENGTH(final_word) <= 25\n"
        "    ORDER BY timestamp DESC LIMIT ?2))";

    return pool->read([&](Connection& reader) {
        auto statement = reader.cached(sql);
        std::map<std::string, WordTrendSignal> signals;
        for (const auto& word : distinct) {
            statement->bind(1, kTrendWindow);
            statement->bind(2, kTrendRowLimit);
            statement->bind(3, word);
            if (inputSourceId) statement->bind(4, *inputSourceId);
            if (statement->step() && statement->columnInt64(0) > 0) {
                const auto rate = [&](int weighted, int weight) -> std::optional<double> {
                    if (statement->isNull(weight) || !(query_conventions::lenientDouble(*statement, weight) > 0))
                        return std::nullopt;
                    return query_conventions::lenientDouble(*statement, weighted) /
                           query_conventions::lenientDouble(*statement, weight);
                };
                signals[word] = WordTrendSignal{rate(2, 1).value_or(0.0), rate(4, 3)};
            }
            statement->reset();
        }
        return signals;
    });
}

std::map<std::string, std::int64_t> fetchLastDrilledTimestamps(DatabaseManager& manager,
                                                               const std::vector<std::string>& words,
                                                               const std::string& inputSourceId) {
    if (words.empty()) return {};
    return lastDrilledOf(fetchLastDrilledTimestamps(manager, inputSourceId), words);
}

std::map<std::string, std::int64_t> lastDrilledOf(const std::map<std::string, std::int64_t>& drilled,
                                                  const std::vector<std::string>& words) {
    std::map<std::string, std::int64_t> lastDrilled;
    for (const auto& word : words) {
        if (const auto found = drilled.find(word); found != drilled.end()) lastDrilled.insert(*found);
    }
    return lastDrilled;
}

std::map<std::string, std::int64_t> fetchLastDrilledTimestamps(DatabaseManager& manager,
                                                               const std::string& inputSourceId) {
    auto pool = manager.requireReader();
    const std::string key = kept_last_drilled::key(inputSourceId);
    const std::string drill(query_conventions::kDrillBundleId);
    struct Read {
        kept_last_drilled::Record record;
        bool changed = false;
    };
    const auto read = pool->read([&](Connection& reader) {
        Read read;
        read.record.token = overview_projection_revision::fetchWithBuild(reader);
        std::optional<std::int64_t> keptThrough;
        if (const auto text = fetchSettingValue(reader, key)) {
            if (auto kept = kept_last_drilled::decode(*text); kept && kept->token == read.record.token) {
                keptThrough = kept->throughId;
                read.record.drilled = std::move(kept->drilled);
            }
        }
        read.record.throughId =
            reader.fetchOne<std::int64_t>("SELECT COALESCE(MAX(rowid), 0) FROM word_events").value_or(0);
        if (keptThrough && *keptThrough == read.record.throughId) return read;
        read.changed = true;
        // Kept: the rows added since, a range of the table itself. Else by
        // the source's drill words, not by the words: a problem word is typed
        // often, and its every passive row would be read (tens of seconds on
        // a cold five-year history, against a fraction of one). Every drill
        // row is read either way, so each word's newest is kept in memory
        // rather than sorted for.
        auto statement =
            keptThrough ? reader.cached("SELECT final_word, timestamp FROM word_events\n"
                                        "WHERE id > ? AND id <= ? AND +app_bundle_id = ? AND +input_source_id = ?")
                        : reader.cached("SELECT final_word, timestamp FROM word_events INDEXED BY "
                                        "idx_word_events_source_app_ts\n"
                                        "WHERE app_bundle_id = ? AND input_source_id = ? AND +id <= ?");
        if (keptThrough) {
            statement->bindAll(*keptThrough, read.record.throughId, drill, inputSourceId);
        } else {
            statement->bindAll(drill, inputSourceId, read.record.throughId);
        }
        while (statement->step()) {
            const std::int64_t timestamp = statement->columnInt64(1);
            const auto [entry, added] = read.record.drilled.try_emplace(statement->columnText(0), timestamp);
            if (!added) entry->second = std::max(entry->second, timestamp);
        }
        return read;
    });
    if (read.changed) {
        // Kept unless the writer is busy (the history's fills may hold it for seconds).
        try {
            manager.requireWriter()->writeIfFree(
                [&](Connection& db) { saveSettingValue(db, key, kept_last_drilled::encode(read.record)); });
        } catch (const std::exception& error) {
            logCaughtError("word_history_queries.keep_last_drilled", error);
        }
    }
    return read.record.drilled;
}

std::optional<KeystrokeReplay> fetchLatestCorrectedKeystrokeReplay(Connection& reader, const std::string& word) {
    return fetchRecord<KeystrokeReplay>(reader,
                                        "SELECT kr.* FROM keystroke_replay kr\n"
                                        "JOIN word_events we ON we.id = kr.word_event_id\n"
                                        "WHERE we.final_word = ? AND we.was_corrected = 1 AND " +
                                            query_conventions::passiveWordEventPredicate("we") +
                                            "\nORDER BY we.timestamp DESC\nLIMIT 1",
                                        word);
}

}  // namespace tarnwick::word_history_queries
