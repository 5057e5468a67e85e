#include "models/queries/ProblemWordQueries.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "models/db/ColumnChangeCounter.hpp"
#include "models/db/DelayedQueue.hpp"
#include "models/queries/KeptProblemWords.hpp"
#include "models/queries/ProblemWordsCache.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::problem_word_queries {
namespace {

constexpr std::int64_t kWindowMs = 2'592'000'000;  // 30 days
constexpr std::int64_t kRecentMs = 1'209'600'000;  // 14 days
// How far the window may have moved on for a kept read to serve it.
constexpr std::int64_t kReuseWindowMs = 300'000;
// How long a kept read is held: the repeats come within seconds of each other
// (a launch's refreshes and prewarm), and a month of attempts takes megabytes.
constexpr std::chrono::seconds kKeepFor{60};

// The window's attempts that the ranking reads, one pass: real typing (with
// or without an error) and clean drill attempts. Everything else is worked
// out per word in memory, which is far cheaper than grouping and sorting the
// window in SQL once per figure. Also the legacy rows, whose classification
// decides whether they count: column 7 says whether a row is real typing,
// column 8 whether it is one of those.
// `bounded` adds an end: only the attempts before it; `added` a first id:
// only the rows after it.
std::string windowAttemptsSql(bool withSource, bool bounded = false, bool added = false) {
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
           (added ? "  AND id > ?\n" : "") +
           "  AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
           "  AND LENGTH(final_word) <= 25\n"
           "  AND ((" + passive + ")\n"
           "    OR (event_source = 'drill' AND COALESCE(was_corrected, 0) = 0 AND COALESCE(was_misspelled, 0) = 0)\n"
           "    OR event_source IS NULL OR event_source = 'legacy')";
}

void eraseAll(std::string& text, std::string_view mark) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
}

std::string withoutApostrophes(std::string text) {
    eraseAll(text, "'");
    eraseAll(text, "\u2019");
    return text;
}

// A word's problem-word key, as the engine's
// LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')) gives it: the
// apostrophes removed in that order, then ASCII letters lower-cased.
std::string problemWordKey(std::string text) {
    text = withoutApostrophes(std::move(text));
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// One attempt of a word in the window; its written form and mistype are
// indexes into the word's own lists, so the window costs a few bytes a row.
struct WindowAttempt {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;
    std::uint32_t form = 0;
    std::int32_t mistype = -1;  // corrected attempts only
    bool corrected = false;
    bool misspelled = false;
    bool passive = false;  // otherwise a clean drill attempt
    bool hasError() const { return corrected || misspelled; }
};

// The window's attempts of one problem-word key (lower-cased, apostrophes removed).
struct WordAttempts {
    std::vector<std::string> forms;
    std::vector<std::string> mistypes;
    std::vector<WindowAttempt> attempts;

    static std::size_t indexOf(std::vector<std::string>& texts, const std::string& text) {
        const auto found = std::find(texts.begin(), texts.end(), text);
        if (found != texts.end()) return static_cast<std::size_t>(found - texts.begin());
        texts.push_back(text);
        return texts.size() - 1;
    }
};

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// SQLite's SUM over reals (compensated), so the rates come out bit for bit
// as the engine's own aggregate gives them.
class CompensatedSum {
public:
    void add(double value) {
        const double total = sum_ + value;
        if (std::fabs(sum_) > std::fabs(value)) {
            error_ += (sum_ - total) + value;
        } else {
            error_ += (value - total) + sum_;
        }
        sum_ = total;
    }
    double value() const { return std::isnan(error_) ? sum_ : sum_ + error_; }

private:
    double sum_ = 0.0;
    double error_ = 0.0;
};

struct RankedCandidate {
    ProblemWord word;
    std::string_view key;
    double priority = 0.0;
};

bool hasApostrophe(const std::string& word) {
    return word.find('\'') != std::string::npos || word.find("\u2019") != std::string::npos;
}

// The ranking's figures for one word from its attempts in the window; none
// when the word does not qualify. Attempts before `windowStart` do not count.
std::optional<RankedCandidate> rankWord(std::string_view key, const WordAttempts& word, std::int64_t windowStart,
                                        std::int64_t recentStart) {
    std::optional<std::int64_t> latestPassiveError;
    std::int64_t lifetimeErrors = 0;
    for (const auto& attempt : word.attempts) {
        if (attempt.timestamp < windowStart || !attempt.passive || !attempt.hasError()) continue;
        ++lifetimeErrors;
        latestPassiveError = std::max(latestPassiveError.value_or(attempt.timestamp), attempt.timestamp);
    }
    // Both ways to qualify need at least two errors.
    if (lifetimeErrors < 2) return std::nullopt;

    // Real typing, and clean drills after the newest real error.
    std::vector<const WindowAttempt*> base;
    base.reserve(word.attempts.size());
    for (const auto& attempt : word.attempts) {
        if (attempt.timestamp < windowStart) continue;
        if (attempt.passive || attempt.timestamp > *latestPassiveError) base.push_back(&attempt);
    }
    const auto newerFirst = [](const WindowAttempt* a, const WindowAttempt* b) {
        if (a->timestamp != b->timestamp) return a->timestamp > b->timestamp;
        return a->id > b->id;
    };
    const std::size_t recentCount = std::min<std::size_t>(base.size(), 10);
    std::partial_sort(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(recentCount), base.end(), newerFirst);

    // The last ten attempts, newest weighted 1.0 down to 0.1.
    CompensatedSum weightedAttempts, weightedErrors;
    std::int64_t correctedCount = 0, misspelledCount = 0, rawErrorCount = 0;
    for (std::size_t i = 0; i < recentCount; ++i) {
        const auto* attempt = base[i];
        const double weight = (11.0 - static_cast<double>(i + 1)) / 10.0;
        weightedAttempts.add(weight);
        weightedErrors.add(attempt->hasError() ? weight : 0.0);
        correctedCount += attempt->corrected ? 1 : 0;
        misspelledCount += attempt->misspelled ? 1 : 0;
        rawErrorCount += attempt->hasError() ? 1 : 0;
    }
    const double errorRate = weightedErrors.value() / weightedAttempts.value();

    std::int64_t recentErrors = 0;
    for (const auto* attempt : base) recentErrors += attempt->hasError() && attempt->timestamp >= recentStart ? 1 : 0;
    const bool qualified = rawErrorCount >= 2 || (recentErrors >= 2 && lifetimeErrors >= 3 && errorRate >= 0.05);
    if (!qualified) return std::nullopt;

    // Usage and last seen count real typing only.
    std::int64_t usage = 0, lastSeen = 0;
    for (const auto& attempt : word.attempts) {
        if (attempt.timestamp < windowStart || !attempt.passive) continue;
        lastSeen = usage == 0 ? attempt.timestamp : std::max(lastSeen, attempt.timestamp);
        ++usage;
    }

    // The written form: one with an apostrophe if typed, else the newest.
    const WindowAttempt* shown = nullptr;
    bool shownApostrophe = false;
    for (const auto* attempt : base) {
        const bool apostrophe = hasApostrophe(word.forms[attempt->form]);
        if (!shown || (apostrophe != shownApostrophe ? apostrophe : newerFirst(attempt, shown))) {
            shown = attempt;
            shownApostrophe = apostrophe;
        }
    }

    // The most frequent corrected first attempt; among equals the greatest text.
    std::vector<std::int64_t> mistypeCounts(word.mistypes.size(), 0);
    for (const auto* attempt : base) {
        if (attempt->mistype >= 0) ++mistypeCounts[static_cast<std::size_t>(attempt->mistype)];
    }
    const std::string* mistype = nullptr;
    std::int64_t mistypeCount = 0;
    for (std::size_t i = 0; i < mistypeCounts.size(); ++i) {
        if (mistypeCounts[i] == 0) continue;
        if (mistypeCounts[i] > mistypeCount || (mistypeCounts[i] == mistypeCount && word.mistypes[i] > *mistype)) {
            mistype = &word.mistypes[i];
            mistypeCount = mistypeCounts[i];
        }
    }

    const std::string& shownForm = word.forms[shown->form];
    RankedCandidate candidate;
    candidate.key = key;
    candidate.priority = (weightedErrors.value() + 1.0) / (weightedAttempts.value() + 4.0) *
                         std::min(static_cast<double>(usage) / 30.0, 3.3);
    candidate.word = {shownForm, mistype ? *mistype : shownForm, errorRate, rawErrorCount, lastSeen,
                      misspelledCount, correctedCount};
    return candidate;
}

using AttemptsByWord = std::unordered_map<std::string, WordAttempts, KeyHash, std::equal_to<>>;

struct WindowRead {
    AttemptsByWord attempts;
    // Whether the window holds a legacy row, which counts or not by its classification.
    bool classificationDecides = false;
    std::int64_t lastId = 0;  // of the rows read
};

// The window's attempts from `windowStart` on (before `until`, when given;
// of the rows after `afterId`, when given), by problem-word key.
WindowRead readWindowAttempts(Connection& db, const std::optional<std::string>& inputSourceId,
                              std::int64_t windowStart, std::optional<std::int64_t> until = std::nullopt,
                              std::optional<std::int64_t> afterId = std::nullopt) {
    auto statement = db.prepare(windowAttemptsSql(inputSourceId.has_value(), until.has_value(), afterId.has_value()));
    int index = 0;
    if (inputSourceId) statement.bind(++index, *inputSourceId);
    statement.bind(++index, windowStart);
    if (until) statement.bind(++index, *until);
    if (afterId) statement.bind(++index, *afterId);

    WindowRead read;
    AttemptsByWord& byWord = read.attempts;
    // Each written form's word and index, looked up once per distinct form:
    // a month is a few thousand forms in a hundred thousand attempts.
    std::unordered_map<std::string, std::pair<WordAttempts*, std::uint32_t>, KeyHash, std::equal_to<>> forms;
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
            const std::string key = problemWordKey(finalWord);
            auto found = byWord.find(std::string_view(key));
            if (found == byWord.end()) found = byWord.emplace(key, WordAttempts{}).first;
            auto& word = found->second;
            const auto index = static_cast<std::uint32_t>(WordAttempts::indexOf(word.forms, finalWord));
            form = forms.emplace(finalWord, std::pair{&word, index}).first;
        }
        auto& word = *form->second.first;
        WindowAttempt attempt;
        attempt.id = statement.columnInt64(0);
        attempt.timestamp = statement.columnInt64(1);
        attempt.form = form->second.second;
        attempt.corrected = statement.columnInt64(4) != 0;
        attempt.misspelled = statement.columnInt64(5) != 0;
        attempt.passive = passive;
        if (attempt.corrected) {
            attempt.mistype = static_cast<std::int32_t>(WordAttempts::indexOf(word.mistypes, statement.columnText(3)));
        }
        word.attempts.push_back(attempt);
    }
    return read;
}

// Adds `other`'s attempts to `into`, each word's written forms and mistypes
// mapped onto its lists there. The ranking does not depend on the order of a
// word's attempts, so the halves of a window join to the whole window's read.
void mergeWindowRead(WindowRead& into, WindowRead other) {
    into.classificationDecides = into.classificationDecides || other.classificationDecides;
    into.lastId = std::max(into.lastId, other.lastId);
    for (auto& [key, word] : other.attempts) {
        auto found = into.attempts.find(std::string_view(key));
        if (found == into.attempts.end()) {
            into.attempts.emplace(key, std::move(word));
            continue;
        }
        auto& joined = found->second;
        joined.attempts.reserve(joined.attempts.size() + word.attempts.size());
        for (auto attempt : word.attempts) {
            attempt.form = static_cast<std::uint32_t>(WordAttempts::indexOf(joined.forms, word.forms[attempt.form]));
            if (attempt.mistype >= 0) {
                attempt.mistype = static_cast<std::int32_t>(
                    WordAttempts::indexOf(joined.mistypes, word.mistypes[static_cast<std::size_t>(attempt.mistype)]));
            }
            joined.attempts.push_back(attempt);
        }
    }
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
    mergeWindowRead(read, later.get());
    return read;
}

// The ranked problem words of the attempts from `windowStart` on.
std::vector<ProblemWord> rankProblemWords(const AttemptsByWord& byWord, std::int64_t windowStart,
                                          std::int64_t recentStart, const std::unordered_set<std::string>& allowedWords,
                                          std::int64_t limit, std::int64_t candidateLimit) {
    std::vector<RankedCandidate> candidates;
    for (const auto& [key, word] : byWord) {
        if (auto candidate = rankWord(key, word, windowStart, recentStart)) candidates.push_back(std::move(*candidate));
    }
    std::sort(candidates.begin(), candidates.end(), [](const RankedCandidate& a, const RankedCandidate& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        if (a.word.errorRate != b.word.errorRate) return a.word.errorRate > b.word.errorRate;
        if (a.word.lastSeen != b.word.lastSeen) return a.word.lastSeen > b.word.lastSeen;
        return a.key < b.key;
    });
    if (candidateLimit >= 0 && static_cast<std::int64_t>(candidates.size()) > candidateLimit) {
        candidates.resize(static_cast<std::size_t>(candidateLimit));
    }

    std::vector<ProblemWord> words;
    for (auto& candidate : candidates) {
        std::string& finalWord = candidate.word.finalWord;
        if (text::prefixCharacters(finalWord, 2).size() == finalWord.size()) continue;  // under 3 characters
        const std::string lower = text::lowercased(finalWord);
        if (!allowedWords.contains(lower) && !allowedWords.contains(withoutApostrophes(lower))) continue;
        words.push_back(std::move(candidate.word));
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

}  // namespace

std::vector<ProblemWord> queryProblemWords(Connection& db, const std::unordered_set<std::string>& allowedWords,
                                           std::int64_t limit, std::int64_t candidateLimit,
                                           const std::optional<std::string>& inputSourceId, std::int64_t nowMs) {
    const std::int64_t windowStart = nowMs - kWindowMs;
    return rankProblemWords(readWindowAttempts(db, inputSourceId, windowStart).attempts, windowStart,
                            nowMs - kRecentMs, allowedWords, limit, candidateLimit);
}

// The last window read of each input source, kept while no commit of the
// pool has added or removed word events or set a column the read uses. A
// window without legacy rows is also kept across commits that set the
// classification alone: it decides nothing there.
struct ProblemWordsCache {
    struct Entry {
        std::optional<std::string> inputSourceId;
        std::int64_t windowStart = 0;
        ChangeCounts counts;
        std::shared_ptr<const WindowRead> read;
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

    std::shared_ptr<const WindowRead> find(const ChangeCounts& now, const std::optional<std::string>& source,
                                           std::int64_t windowStart) {
        std::lock_guard lock(entries->mutex);
        for (const auto& entry : entries->list) {
            if (!serves(entry, source, windowStart)) continue;
            if (entry.counts.holdUntil(now, entry.read->classificationDecides)) return entry.read;
        }
        return nullptr;
    }
    // A kept read that the commits since only added rows to: with the rows
    // after its last id, it is the read at `now`.
    std::optional<Entry> findGrowable(const ChangeCounts& now, const std::optional<std::string>& source,
                                      std::int64_t windowStart) {
        std::lock_guard lock(entries->mutex);
        for (const auto& entry : entries->list) {
            if (!serves(entry, source, windowStart)) continue;
            if (entry.counts.onlyAddedUntil(now, entry.read->classificationDecides)) return entry;
        }
        return std::nullopt;
    }
    static bool serves(const Entry& entry, const std::optional<std::string>& source, std::int64_t windowStart) {
        return entry.inputSourceId == source && entry.windowStart <= windowStart &&
               windowStart - entry.windowStart <= kReuseWindowMs;
    }

    void store(const ChangeCounts& counts, const std::optional<std::string>& source, std::int64_t windowStart,
               std::shared_ptr<const WindowRead> read) {
        std::uint64_t serial = 0;
        {
            std::lock_guard lock(entries->mutex);
            std::erase_if(entries->list, [&](const Entry& entry) { return entry.inputSourceId == source; });
            serial = ++entries->stores;
            entries->list.push_back({source, windowStart, counts, std::move(read), serial});
        }
        DelayedQueue::shared().schedule(DelayedQueue::Clock::now() + kKeepFor,
                                        [weak = std::weak_ptr<Entries>(entries), serial] {
                                            if (auto kept = weak.lock()) kept->expire(serial);
                                        });
    }

    std::mutex scanMutex;
    const std::shared_ptr<Entries> entries = std::make_shared<Entries>();
    // The digest of the word set last ranked with, by its address.
    std::mutex digestMutex;
    std::shared_ptr<const std::unordered_set<std::string>> digestedSet;
    std::uint64_t digest = 0;
    // Words typed only add rows: the kept reads grow by them.
    ReadChangeWatch watch{{windowAttemptsSql(true), windowAttemptsSql(false)},
                          {"word_events"},
                          {updatedColumnMark("word_events", "classification_source")},
                          [weak = std::weak_ptr<Entries>(entries)](bool onlyAdded) {
                              if (auto kept = weak.lock(); kept && !onlyAdded) kept->clear();
                          }};
};

std::shared_ptr<ProblemWordsCache> makeProblemWordsCache() { return std::make_shared<ProblemWordsCache>(); }

std::vector<ProblemWord> readProblemWords(DatabaseManager& manager, DatabasePool& pool,
                                          const std::unordered_set<std::string>& allowedWords, std::int64_t limit,
                                          std::int64_t candidateLimit, const std::optional<std::string>& inputSourceId,
                                          std::int64_t nowMs) {
    const std::int64_t windowStart = nowMs - kWindowMs;
    auto& cache = manager.problemWordsCache();
    const auto rank = [&](const WindowRead& read) {
        return rankProblemWords(read.attempts, windowStart, nowMs - kRecentMs, allowedWords, limit, candidateLimit);
    };
    const auto before = cache.watch.countsBefore(pool);
    if (!before) {
        return pool.read([&](Connection& db) { return rank(readWindowAttempts(db, inputSourceId, windowStart)); });
    }
    const auto kept = [&]() -> std::shared_ptr<const WindowRead> {
        const auto now = cache.watch.current(pool);
        return now ? cache.find(*now, inputSourceId, windowStart) : nullptr;
    };
    if (auto read = kept()) return rank(*read);
    // One scan at a time: a read that waited for another's uses what it kept.
    // The counts are taken before the halves' reads begin, so they precede
    // what either sees.
    std::lock_guard scanning(cache.scanMutex);
    if (auto read = kept()) return rank(*read);
    const auto start = cache.watch.current(pool);
    // While the user types, each refresh reads the words typed since the last one, not the month.
    if (auto grown = start ? cache.findGrowable(*start, inputSourceId, windowStart) : std::nullopt) {
        auto read = std::make_shared<WindowRead>(*grown->read);
        mergeWindowRead(*read, pool.read([&](Connection& db) {
            return readWindowAttempts(db, inputSourceId, grown->windowStart, std::nullopt, read->lastId);
        }));
        const auto after = cache.watch.current(pool);
        if (after && start->holdUntil(*after, read->classificationDecides)) {
            cache.store(*after, inputSourceId, grown->windowStart, read);
        }
        PerformanceTelemetry::increment("problem_words.window_grown");
        return rank(*read);
    }
    auto fresh = std::make_shared<const WindowRead>(readWindowInHalves(pool, inputSourceId, windowStart, nowMs));
    PerformanceTelemetry::increment("problem_words.window_read");
    // Kept only when no commit since `start` may have changed what was read:
    // then both halves saw the same history.
    const auto after = cache.watch.current(pool);
    if (start && after && start->holdUntil(*after, fresh->classificationDecides)) {
        cache.store(*after, inputSourceId, windowStart, fresh);
    }
    return rank(*fresh);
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
