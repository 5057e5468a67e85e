#include "models/queries/ProblemWordQueries.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/db/ColumnChangeCounter.hpp"
#include "models/db/DelayedQueue.hpp"
#include "models/queries/KeptProblemWords.hpp"
#include "models/queries/ProblemWordStandings.hpp"
#include "models/queries/ProblemWordsCache.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick::problem_word_queries {
namespace {

constexpr std::int64_t kWindowMs = 2'592'000'000;  // 30 days
constexpr std::int64_t kRecentMs = 1'209'600'000;  // 14 days
// How far kept standings may lag the window and still be moved on, as after
// a week away: the rows its start passed stay fewer than those of the earlier
// of the two halves a whole read reads beside each other.
constexpr std::int64_t kMoveLimitMs = 10 * 86'400'000;
// How far the window moves on before the standings are kept again.
constexpr std::int64_t kKeepStandingsEveryMs = 3'600'000;
// How long standings are held in memory without a call.
constexpr std::chrono::seconds kKeepFor{60};

// The window's attempts that the ranking reads, one pass: real typing (with
// or without an error) and clean drill attempts. Everything else is worked
// out per word in memory, which is far cheaper than grouping and sorting the
// window in SQL once per figure. Also the legacy rows, whose classification
// decides whether they count: column 7 says whether a row is real typing,
// column 8 whether it is one of those.
// `bounded` adds an end: only the attempts before it; `added` a first id:
// only the rows after it; `through` a last id: only the rows up to it.
std::string windowAttemptsSql(bool withSource, bool bounded = false, bool added = false, bool through = false) {
    const std::string passive = query_conventions::passiveWordEventPredicate();
    return std::string("SELECT id, timestamp, final_word, first_attempt,\n"
                       "       was_corrected = 1, COALESCE(was_misspelled, 0) = 1, event_source IS 'drill',\n"
                       "       ") + passive + ",\n"
           "       event_source IS NULL OR event_source = 'legacy'\n"
           "FROM word_events\n"
           "WHERE " +
           // The rows after an id are a range of the table itself: the unary
           // plus keeps the planner from walking the window's index instead.
           (withSource ? (added ? "+input_source_id = ? AND " : "input_source_id = ? AND ") : "") +
           (added ? "+timestamp >= ?\n" : "timestamp >= ?\n") + (bounded ? "  AND timestamp < ?\n" : "") +
           (added ? "  AND id > ?\n" : "") + (through ? "  AND +id <= ?\n" : "") +
           "  AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "  AND LENGTH(final_word) <= 25\n"
           "  AND ((" + passive + ")\n"
           "    OR (event_source = 'drill' AND COALESCE(was_corrected, 0) = 0 AND COALESCE(was_misspelled, 0) = 0)\n"
           "    OR event_source IS NULL OR event_source = 'legacy')";
}



using problem_word_standings::WindowRead;
using problem_word_standings::WindowStandings;
using problem_word_standings::WordAttempts;

// The window's attempts from `windowStart` on (before `until`, when given;
// of the rows after `afterId`, or through `throughId`, when given), by
// problem-word key.
WindowRead readWindowAttempts(Connection& db, const std::optional<std::string>& inputSourceId,
                              std::int64_t windowStart, std::optional<std::int64_t> until = std::nullopt,
                              std::optional<std::int64_t> afterId = std::nullopt,
                              std::optional<std::int64_t> throughId = std::nullopt) {
    auto statement = db.prepare(
        windowAttemptsSql(inputSourceId.has_value(), until.has_value(), afterId.has_value(), throughId.has_value()));
    int index = 0;
    if (inputSourceId) statement.bind(++index, *inputSourceId);
    statement.bind(++index, windowStart);
    if (until) statement.bind(++index, *until);
    if (afterId) statement.bind(++index, *afterId);
    if (throughId) statement.bind(++index, *throughId);

    WindowRead read;
    auto& byWord = read.attempts;
    // Each written form's word and index, looked up once per distinct form:
    // a month is a few thousand forms in a hundred thousand attempts.
    std::unordered_map<std::string, std::pair<WordAttempts*, std::uint32_t>, problem_word_standings::KeyHash,
                       std::equal_to<>>
        forms;
    while (statement.step()) {
        read.lastId = std::max(read.lastId, statement.columnInt64(0));
        const bool drill = statement.columnInt64(6) != 0;
        const bool passive = statement.columnInt64(7) != 0;
        if (statement.columnInt64(8) != 0) read.classificationDecides = true;
        if (!passive && !drill) continue;  // a legacy row its classification leaves out
        const std::string_view typed = statement.columnTextView(2);
        auto form = forms.find(typed);
        if (form == forms.end()) {
            const std::string finalWord(typed);
            const std::string key = problem_word_standings::problemWordKey(finalWord);
            auto found = byWord.find(std::string_view(key));
            if (found == byWord.end()) found = byWord.emplace(key, WordAttempts{}).first;
            auto& word = found->second;
            const auto index = static_cast<std::uint32_t>(WordAttempts::indexOf(word.forms, finalWord));
            form = forms.emplace(finalWord, std::pair{&word, index}).first;
        }
        auto& word = *form->second.first;
        problem_word_standings::WindowAttempt attempt;
        attempt.id = statement.columnInt64(0);
        attempt.timestamp = statement.columnInt64(1);
        attempt.form = form->second.second;
        attempt.corrected = statement.columnInt64(4) != 0;
        attempt.misspelled = statement.columnInt64(5) != 0;
        attempt.passive = passive;
        if (attempt.corrected) {
            attempt.mistype =
                static_cast<std::int32_t>(WordAttempts::indexOf(word.mistypes, statement.columnTextView(3)));
        }
        word.attempts.push_back(attempt);
    }
    return read;
}

// The window read in two halves of its time beside each other, each in a read
// of its own: a month at five years is some 165,000 attempts. No reader is
// held while waiting for another.
WindowRead readWindowInHalves(DatabasePool& pool, const std::optional<std::string>& inputSourceId,
                              std::int64_t windowStart, std::int64_t nowMs) {
    const std::int64_t middle = windowStart + (nowMs - windowStart) / 2;
    auto later = std::async(std::launch::async, [&pool, &inputSourceId, middle] {
        return pool.read([&](Connection& db) { return readWindowAttempts(db, inputSourceId, middle); });
    });
    WindowRead read;
    try {
        read = pool.read([&](Connection& db) { return readWindowAttempts(db, inputSourceId, windowStart, middle); });
    } catch (...) {
        later.wait();
        throw;
    }
    problem_word_standings::mergeWindowRead(read, later.get());
    return read;
}

// The rows the standings took in that a window starting at `windowStart`
// passed. The recent part's start needs none: the standings keep the times of
// each word's newest errors.
WindowRead readPassed(Connection& db, const std::optional<std::string>& inputSourceId,
                      const WindowStandings& standings, std::int64_t windowStart) {
    return readWindowAttempts(db, inputSourceId, standings.windowStart, windowStart, std::nullopt, standings.lastId);
}

// Standings kept in the encrypted database across launches, with what they
// hold (each source's own): the rows up to their last id, which no write
// changes in place without raising the revision of days rewritten.
std::string standingsKey(const std::optional<std::string>& inputSourceId) {
    return std::string(problem_word_standings::kKeyPrefix) + inputSourceId.value_or("*");
}

bool movable(const WindowStandings& standings, std::int64_t windowStart) {
    return standings.windowStart <= windowStart && windowStart - standings.windowStart <= kMoveLimitMs;
}

// The standings the last launch kept, when they still hold and can be moved on to `windowStart`.
std::optional<WindowStandings> keptStandings(Connection& db, const std::string& key, const std::string& token,
                                             std::int64_t windowStart) {
    const auto text = fetchSettingValue(db, key);
    if (!text) return std::nullopt;
    auto record = problem_word_standings::decode(*text);
    if (!record || record->second != token || !movable(record->first, windowStart)) return std::nullopt;
    return std::move(record->first);
}

}  // namespace

std::vector<ProblemWord> queryProblemWords(Connection& db, const std::unordered_set<std::string>& allowedWords,
                                           std::int64_t limit, std::int64_t candidateLimit,
                                           const std::optional<std::string>& inputSourceId, std::int64_t nowMs) {
    const std::int64_t windowStart = nowMs - kWindowMs;
    return problem_word_standings::rank(
        problem_word_standings::standingsOf(readWindowAttempts(db, inputSourceId, windowStart), windowStart,
                                            nowMs - kRecentMs),
        allowedWords, limit, candidateLimit);
}

// The last standings of each input source, kept while no commit of the pool
// has removed word events or set a column the read uses. Standings without
// legacy rows are also kept across commits that set the classification alone:
// it decides nothing there.
struct ProblemWordsCache {
    struct Entry {
        std::optional<std::string> inputSourceId;
        ChangeCounts counts;
        std::shared_ptr<const WindowStandings> standings;
        std::uint64_t serial = 0;  // of the store
    };
    // Shared with the watch's callback and the expiry, which may run after the cache is gone.
    struct Entries {
        std::mutex mutex;
        std::vector<Entry> list;
        std::uint64_t stores = 0;
        void clear() {
            std::vector<Entry> gone;
            std::lock_guard lock(mutex);
            gone.swap(list);
        }
        void expire(std::uint64_t serial) {
            std::vector<Entry> gone;
            std::lock_guard lock(mutex);
            for (auto& entry : list) {
                if (entry.serial <= serial) gone.push_back(std::move(entry));
            }
            std::erase_if(list, [serial](const Entry& entry) { return entry.serial <= serial; });
        }
    };

    // Standings of exactly this window, with nothing committed since.
    std::shared_ptr<const WindowStandings> find(const ChangeCounts& now, const std::optional<std::string>& source,
                                                std::int64_t windowStart) {
        std::lock_guard lock(entries->mutex);
        for (const auto& entry : entries->list) {
            if (entry.inputSourceId != source || entry.standings->windowStart != windowStart) continue;
            if (entry.counts.holdUntil(now, entry.standings->classificationDecides)) return entry.standings;
        }
        return nullptr;
    }
    // Standings that the commits since only added rows to, of a window that
    // starts no later: moved on and grown, they are the window's at `now`.
    std::shared_ptr<const WindowStandings> findMovable(const ChangeCounts& now,
                                                       const std::optional<std::string>& source,
                                                       std::int64_t windowStart) {
        std::lock_guard lock(entries->mutex);
        for (const auto& entry : entries->list) {
            if (entry.inputSourceId != source || !movable(*entry.standings, windowStart)) continue;
            if (entry.counts.onlyAddedUntil(now, entry.standings->classificationDecides)) return entry.standings;
        }
        return nullptr;
    }

    void store(const ChangeCounts& counts, const std::optional<std::string>& source,
               std::shared_ptr<const WindowStandings> standings) {
        std::uint64_t serial = 0;
        {
            std::lock_guard lock(entries->mutex);
            std::erase_if(entries->list, [&](const Entry& entry) { return entry.inputSourceId == source; });
            serial = ++entries->stores;
            entries->list.push_back({source, counts, std::move(standings), serial});
        }
        DelayedQueue::shared().schedule(DelayedQueue::Clock::now() + kKeepFor,
                                        [weak = std::weak_ptr<Entries>(entries), serial] {
                                            if (auto kept = weak.lock()) kept->expire(serial);
                                        });
    }

    std::mutex scanMutex;
    // Under the scan's lock, of the standings kept in the database, by key:
    // the window start and token of each source's last copy, and the counts
    // from which only added rows leave a copy whole (those of its keeping,
    // else the first scan's: what changed before is told by the revision).
    struct KeptCopy {
        std::int64_t windowStart = 0;
        std::string token;
    };
    std::unordered_map<std::string, KeptCopy> keptStandings;
    std::unordered_map<std::string, ChangeCounts> keptStandingsCounts;
    // Under the scan's lock: standings read in this launch that could not be
    // kept (the writer was busy), with the token and counts of their read;
    // kept by a later call that finds them still current.
    struct Unkept {
        std::shared_ptr<const WindowStandings> standings;
        std::string token;
        ChangeCounts counts;
    };
    std::unordered_map<std::string, Unkept> unkept;
    std::optional<ChangeCounts> firstCounts;
    const std::shared_ptr<Entries> entries = std::make_shared<Entries>();
    // The digest of the word set last ranked with, by its address.
    std::mutex digestMutex;
    std::shared_ptr<const std::unordered_set<std::string>> digestedSet;
    std::uint64_t digest = 0;
    // Words typed only add rows: the kept standings grow by them.
    ReadChangeWatch watch{{windowAttemptsSql(true), windowAttemptsSql(false)},
                          {"word_events"},
                          {updatedColumnMark("word_events", "classification_source")},
                          [weak = std::weak_ptr<Entries>(entries)](bool onlyAdded) {
                              if (auto kept = weak.lock(); kept && !onlyAdded) kept->clear();
                          }};
};

std::shared_ptr<ProblemWordsCache> makeProblemWordsCache() { return std::make_shared<ProblemWordsCache>(); }

namespace {

// Keeps `standings` for the next launch after a read of the whole window, or
// once the window moved on an hour from the copy kept, or when the copy's
// token is no longer theirs (days rewritten since); never waits for the
// writer (the history's fills may hold it for seconds): when it is busy, a
// later call that finds them current keeps them. Under the scan's lock.
void keepStandings(DatabaseManager& manager, ProblemWordsCache& cache, const std::string& key,
                   const std::shared_ptr<const WindowStandings>& standings, const std::string& token,
                   const ChangeCounts& counts) {
    cache.unkept.erase(key);
    const auto kept = cache.keptStandings.find(key);
    if (kept != cache.keptStandings.end() && kept->second.token == token &&
        kept->second.windowStart <= standings->windowStart &&
        standings->windowStart - kept->second.windowStart < kKeepStandingsEveryMs) {
        return;
    }
    try {
        const std::string text = problem_word_standings::encode(*standings, token);
        if (manager.requireWriter()->writeIfFree([&](Connection& db) { saveSettingValue(db, key, text); })) {
            cache.keptStandings.insert_or_assign(key, ProblemWordsCache::KeptCopy{standings->windowStart, token});
            cache.keptStandingsCounts.insert_or_assign(key, counts);
        } else {
            cache.unkept.insert_or_assign(key, ProblemWordsCache::Unkept{standings, token, counts});
        }
    } catch (const std::exception& error) {
        logCaughtError("problem_word_queries.keep_standings", error);
    }
}

// Keeps `standings`, found current, if they are those a busy writer left
// unkept. Under the scan's lock.
void keepIfUnkept(DatabaseManager& manager, ProblemWordsCache& cache, const std::string& key,
                  const std::shared_ptr<const WindowStandings>& standings) {
    const auto unkept = cache.unkept.find(key);
    if (unkept == cache.unkept.end() || unkept->second.standings != standings) return;
    const auto copy = std::move(unkept->second);
    cache.unkept.erase(unkept);
    keepStandings(manager, cache, key, copy.standings, copy.token, copy.counts);
}

}  // namespace

std::vector<ProblemWord> readProblemWords(DatabaseManager& manager, DatabasePool& pool,
                                          const std::unordered_set<std::string>& allowedWords, std::int64_t limit,
                                          std::int64_t candidateLimit, const std::optional<std::string>& inputSourceId,
                                          std::int64_t nowMs) {
    const std::int64_t windowStart = nowMs - kWindowMs;
    const std::int64_t recentStart = nowMs - kRecentMs;
    auto& cache = manager.problemWordsCache();
    const auto rank = [&](const WindowStandings& standings) {
        return problem_word_standings::rank(standings, allowedWords, limit, candidateLimit);
    };
    const auto before = cache.watch.countsBefore(pool);
    if (!before) {
        return pool.read([&](Connection& db) {
            return rank(problem_word_standings::standingsOf(readWindowAttempts(db, inputSourceId, windowStart),
                                                            windowStart, recentStart));
        });
    }
    const auto kept = [&]() -> std::shared_ptr<const WindowStandings> {
        const auto now = cache.watch.current(pool);
        return now ? cache.find(*now, inputSourceId, windowStart) : nullptr;
    };
    const std::string key = standingsKey(inputSourceId);
    if (auto standings = kept()) {
        // Never waits for a scan: it keeps them, or the next call does.
        if (std::unique_lock scanning(cache.scanMutex, std::try_to_lock); scanning) {
            keepIfUnkept(manager, cache, key, standings);
        }
        return rank(*standings);
    }
    // One scan at a time: a read that waited for another's uses what it kept.
    // The counts are taken before the reads begin, so they precede what any
    // of them sees.
    std::lock_guard scanning(cache.scanMutex);
    if (auto standings = kept()) {
        keepIfUnkept(manager, cache, key, standings);
        return rank(*standings);
    }
    const auto start = cache.watch.current(pool);
    if (!cache.firstCounts) cache.firstCounts = before;
    const auto base = start ? cache.findMovable(*start, inputSourceId, windowStart) : nullptr;
    const auto keptCounts = cache.keptStandingsCounts.find(key);
    const std::optional<ChangeCounts> keptBasis =
        keptCounts != cache.keptStandingsCounts.end() ? std::optional(keptCounts->second) : cache.firstCounts;
    std::optional<std::int64_t> loadedFrom;
    std::string token;
    // Standings of an earlier window, moved on and grown in one read, so both
    // steps see one history: this launch's, else those the last one kept.
    auto standings = pool.read([&](Connection& db) -> std::shared_ptr<WindowStandings> {
        token = overview_projection_revision::fetchWithBuild(db);
        std::shared_ptr<WindowStandings> moved;
        if (base) {
            moved = std::make_shared<WindowStandings>(*base);
        } else if (auto record = start && keptBasis ? keptStandings(db, key, token, windowStart) : std::nullopt;
                   record && keptBasis->onlyAddedUntil(*start, record->classificationDecides)) {
            loadedFrom = record->windowStart;
            moved = std::make_shared<WindowStandings>(std::move(*record));
        }
        if (!moved) return nullptr;
        if (moved->windowStart < windowStart) {
            problem_word_standings::moveOn(*moved, windowStart, recentStart,
                                           readPassed(db, inputSourceId, *moved, windowStart));
        }
        problem_word_standings::grow(*moved, readWindowAttempts(db, inputSourceId, windowStart, std::nullopt,
                                                                moved->lastId));
        return moved;
    });
    // A commit meanwhile that did more than add rows may have shown the read
    // a history the standings do not follow.
    if (const auto now = cache.watch.current(pool);
        standings && !(now && start->onlyAddedUntil(*now, standings->classificationDecides))) {
        standings.reset();
        loadedFrom.reset();
    }
    if (loadedFrom) cache.keptStandings.insert_or_assign(key, ProblemWordsCache::KeptCopy{*loadedFrom, token});
    if (standings) {
        PerformanceTelemetry::increment(loadedFrom ? "problem_words.kept_standings" : "problem_words.window_grown");
    } else {
        standings = std::make_shared<WindowStandings>(problem_word_standings::standingsOf(
            readWindowInHalves(pool, inputSourceId, windowStart, nowMs), windowStart, recentStart));
        PerformanceTelemetry::increment("problem_words.window_read");
    }
    // Kept only when no commit since `start` may have changed what was read:
    // then every read above saw the same history.
    const auto after = cache.watch.current(pool);
    if (start && after && start->holdUntil(*after, standings->classificationDecides)) {
        cache.store(*after, inputSourceId, standings);
        keepStandings(manager, cache, key, standings, token, *after);
    }
    return rank(*standings);
}

std::vector<ProblemWord> fetchProblemWords(DatabaseManager& manager, const std::optional<std::string>& inputSourceId) {
    return fetchProblemWords(manager, inputSourceId, currentTimeMs());
}

std::vector<ProblemWord> fetchProblemWords(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                           std::int64_t nowMs) {
    return fetchProblemWords(manager, inputSourceId, nowMs, kProblemWordsLimit, kProblemWordsCandidateLimit);
}

std::vector<ProblemWord> fetchProblemWords(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                           std::int64_t nowMs, std::int64_t limit, std::int64_t candidateLimit) {
    auto pool = manager.requireReader();
    static const auto kNoWords = std::make_shared<const std::unordered_set<std::string>>();
    auto wordSet = manager.currentWordSet();
    if (!wordSet) wordSet = kNoWords;
    auto& cache = manager.problemWordsCache();
    std::uint64_t digest = 0;
    {
        std::lock_guard lock(cache.digestMutex);
        if (cache.digestedSet != wordSet) {
            cache.digest = kept_problem_words::digest(*wordSet);
            cache.digestedSet = wordSet;
        }
        digest = cache.digest;
    }
    const std::string key = kept_problem_words::key(inputSourceId, limit, candidateLimit);
    // Taken before the ranking reads: a word typed meanwhile leaves an older
    // token, and the next call ranks again.
    std::string token;
    std::optional<std::vector<ProblemWord>> kept;
    try {
        kept = pool->read([&](Connection& db) -> std::optional<std::vector<ProblemWord>> {
            token = kept_problem_words::changeToken(db, digest);
            const auto text = fetchSettingValue(db, key);
            const auto record = text ? kept_problem_words::decode(*text) : std::nullopt;
            if (!record || record->token != token ||
                !kept_problem_words::edgesUnmoved(db, inputSourceId, record->rankedAtMs, nowMs, kWindowMs, kRecentMs))
                return std::nullopt;
            return record->words;
        });
    } catch (const std::exception& error) {
        logCaughtError("problem_word_queries.kept_problem_words", error);
        token.clear();
    }
    if (kept) {
        PerformanceTelemetry::increment("problem_words.kept_ranking");
        return std::move(*kept);
    }
    auto words = readProblemWords(manager, *pool, *wordSet, limit, candidateLimit, inputSourceId, nowMs);
    if (!token.empty()) {
        // Kept for the calls after it unless the writer is busy (the history's
        // fills may hold it for seconds): this ranking never waits for it.
        try {
            const kept_problem_words::Record record{token, nowMs, words};
            manager.requireWriter()->writeIfFree(
                [&](Connection& db) { saveSettingValue(db, key, kept_problem_words::encode(record)); });
        } catch (const std::exception& error) {
            logCaughtError("problem_word_queries.keep_problem_words", error);
        }
    }
    return words;
}

}  // namespace tarnwick::problem_word_queries
