#include "models/queries/WordHistoryQueries.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/db/KeptReads.hpp"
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
// Words whose signals are kept: the problem words of a few sources.
constexpr std::size_t kKeptTrendWords = 256;

// The newest rows of one word (?3), found on the normalized-word index: a
// window over every row of the words sorted all of their history in memory
// (hundreds of thousands of rows for a common word in five years).
std::string trendSignalSql(bool withSource) {
    return "SELECT COUNT(*),\n"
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
           std::string(kNormalizedFinalWord) + " = ?3" + (withSource ? " AND input_source_id = ?4" : "") +
           "\n"
           "      AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "      AND " +
           query_conventions::passiveWordEventPredicate() +
           "\n"
           "      AND LENGTH(final_word) <= 25\n"
           "    ORDER BY timestamp DESC LIMIT ?2))";
}

using TrendValue = std::optional<WordTrendSignal>;  // none without passive occurrences

TrendValue readTrendSignal(Statement& statement, const std::string& word,
                           const std::optional<std::string>& inputSourceId) {
    statement.bind(1, kTrendWindow);
    statement.bind(2, kTrendRowLimit);
    statement.bind(3, word);
    if (inputSourceId) statement.bind(4, *inputSourceId);
    TrendValue signal;
    if (statement.step() && statement.columnInt64(0) > 0) {
        const auto rate = [&](int weighted, int weight) -> std::optional<double> {
            if (statement.isNull(weight) || !(query_conventions::lenientDouble(statement, weight) > 0))
                return std::nullopt;
            return query_conventions::lenientDouble(statement, weighted) /
                   query_conventions::lenientDouble(statement, weight);
        };
        signal = WordTrendSignal{rate(2, 1).value_or(0.0), rate(4, 3)};
    }
    statement.reset();
    return signal;
}

// Of one pool (while a read of it runs), one source and one normalized word.
using TrendKey = std::tuple<const DatabasePool*, std::optional<std::string>, std::string>;

// Each word's signals, kept while no commit may have changed what its
// statement reads; and the words being read now, so that a call made at the
// same time (the problem words' and the word replay's, at launch) waits for
// that read instead of reading them again.
struct TrendReads {
    KeptReads<TrendKey, TrendValue> kept{{trendSignalSql(true), trendSignalSql(false)}, {"word_events"},
                                         kKeptTrendWords};
    std::mutex mutex;
    std::map<TrendKey, std::shared_future<TrendValue>> reading;
};

TrendReads& trendReads() {
    static auto& reads = *new TrendReads;  // used by reads until the process ends
    return reads;
}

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

    auto& reads = trendReads();
    const DatabasePool* const poolID = pool.get();
    const auto keyOf = [&](const std::string& word) { return TrendKey{poolID, inputSourceId, word}; };
    // The words another call is reading now are taken from its read; the
    // rest are claimed for this one.
    std::vector<std::pair<std::string, std::promise<TrendValue>>> mine;
    std::vector<std::pair<std::string, std::shared_future<TrendValue>>> theirs;
    {
        std::lock_guard lock(reads.mutex);
        for (const auto& word : distinct) {
            if (const auto found = reads.reading.find(keyOf(word)); found != reads.reading.end()) {
                theirs.emplace_back(word, found->second);
            } else {
                auto& claimed = mine.emplace_back(word, std::promise<TrendValue>());
                reads.reading.emplace(keyOf(word), claimed.second.get_future().share());
            }
        }
    }
    const auto release = [&] {
        std::lock_guard lock(reads.mutex);
        for (const auto& claimed : mine) reads.reading.erase(keyOf(claimed.first));
    };

    std::map<std::string, WordTrendSignal> signals;
    const auto take = [&](const std::string& word, const TrendValue& value) {
        if (value) signals[word] = *value;
    };
    const auto readWords = [&](auto& list, auto&& deliver) {
        pool->read([&](Connection& reader) {
            const auto before = reads.kept.countsIn(*pool, reader);
            auto statement = reader.cached(trendSignalSql(inputSourceId.has_value()));
            for (auto& item : list) {
                const auto value = reads.kept.readAt(before, *pool, reader, keyOf(item.first), [&](Connection&) {
                    return readTrendSignal(*statement, item.first, inputSourceId);
                });
                take(item.first, value);
                deliver(item, value);
            }
        });
    };
    try {
        readWords(mine, [](auto& claimed, const TrendValue& value) { claimed.second.set_value(value); });
    } catch (...) {
        for (auto& claimed : mine) {
            try {
                claimed.second.set_exception(std::current_exception());
            } catch (const std::future_error&) {
                // delivered before the read failed
            }
        }
        release();
        throw;
    }
    release();

    // A read of another call that failed leaves its words to this one.
    std::vector<std::pair<std::string, std::shared_future<TrendValue>>> failed;
    for (auto& [word, future] : theirs) {
        try {
            take(word, future.get());
        } catch (const std::exception&) {
            failed.emplace_back(word, future);
        }
    }
    if (!failed.empty()) readWords(failed, [](auto&, const TrendValue&) {});
    return signals;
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
