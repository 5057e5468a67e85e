#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/records/AggregateStatRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/WordEvent.hpp"
#include "vocabulary/ErrorType.hpp"
#include "vocabulary/KeyDiagnosisReason.hpp"
#include "vocabulary/KeyPosition.hpp"

namespace tarnwick::KeyDiagnosisEngine {

using ErrorTypeCounts = std::map<std::string, std::map<ErrorType, int>>;
// The keys a finger types on the user's layout.
using FingerKeys = std::function<std::vector<std::string>(FingerID)>;
// An application's name for display, from its id.
using AppNames = std::function<std::string(const std::string& bundleId)>;

// What the key reasons read of a word. The last 30 days' words are held at
// once, up to fifty thousand: a whole record each would be some 30 MB.
struct KeyedWord {
    std::int64_t timestamp = 0;
    std::optional<std::string> appBundleId;
    std::optional<std::string> errorPositions;  // JSON array of integers
    std::optional<std::string> errorKeys;       // JSON array of texts
    std::optional<std::string> intendedKeys;    // JSON array of texts
    std::optional<std::string> errorTypes;      // JSON array of error-kind names

    static KeyedWord of(WordEvent event);
    // As `WordEvent`'s.
    std::optional<std::vector<std::int64_t>> decodeErrorPositions() const;
    std::optional<std::vector<std::string>> decodeErrorKeys() const;
};

// The result key of a stored key text: its lower-case first character when
// that is a single letter; none otherwise.
std::optional<std::string> resultKey(std::string_view keyText);

void addLowAccuracyReasons(const std::vector<KeyStat>& stats, KeyReasons& result);
void addBadTransitionReasons(const std::vector<LetterTransition>& transitions, KeyReasons& result);
void addHesitationReasons(const std::vector<KeyStat>& stats, KeyReasons& result);
// Each result key's (accuracy, WPM) pairs for the speed rule, one per day.
using SpeedPairs = std::map<std::string, std::vector<std::pair<double, double>>>;
// The fewest presses of a key on a day that count for the speed rule.
inline constexpr std::int64_t kSpeedPairMinPresses = 5;
// Adds the day's pair to its key when the day counts: enough presses on a day of known WPM.
void addSpeedPair(const KeyStatDaily& daily, const std::map<std::string, double>& wpmByDate, SpeedPairs& pairs);
void addSpeedSensitiveReasons(const SpeedPairs& pairsByKey, KeyReasons& result);
void addSpeedSensitiveReasons(const std::vector<KeyStatDaily>& dailies, const std::map<std::string, double>& wpmByDate,
                              KeyReasons& result);
void addFingerWeaknessReasons(const std::vector<FingerStat>& fingers, const FingerKeys& fingerKeys,
                              KeyReasons& result);
// The words below are oldest first.
void addTranspositionReasons(const std::vector<KeyedWord>& words, const ErrorTypeCounts& errorTypeCounts,
                             KeyReasons& result);
// The pairs of letters the words swap often enough to be a reason.
using SwapPairs = std::vector<std::pair<std::string, std::string>>;
SwapPairs frequentSwapsIn(const std::vector<KeyedWord>& words);
// Whether counts that may lack some of the history's words already give the
// transposition reasons that all of them would give, for the words' frequent swaps.
bool transpositionsDecidedBy(const SwapPairs& frequentSwaps, const ErrorTypeCounts& someCounts);
bool transpositionsDecidedBy(const std::vector<KeyedWord>& words, const ErrorTypeCounts& someCounts);
void addFatigueReasons(const std::vector<KeyedWord>& words, KeyReasons& result);
void addContextSpecificReasons(const std::vector<KeyedWord>& words, const AppNames& appNames, KeyReasons& result);

struct Inputs {
    std::vector<KeyStat> keyStats;
    std::vector<LetterTransition> transitions;
    std::vector<FingerStat> fingerStats;
    std::map<std::string, double> wpmByDate;
    // The daily key statistics as the speed rule reads them (the rows themselves are not kept).
    SpeedPairs speedPairs;
    std::vector<KeyedWord> words;  // any order
    ErrorTypeCounts errorTypeCounts;
};

// Newest-first words oldest first in place, words of one time keeping their
// order (as a stable sort would), without a second copy of them.
void putOldestFirst(std::vector<KeyedWord>& words);

// Runs every builder, keeps single-letter keys and each key's three most
// severe reasons (equal severities in builder order).
KeyReasons mergeReasons(const Inputs& inputs, const FingerKeys& fingerKeys, const AppNames& appNames);

}  // namespace tarnwick::KeyDiagnosisEngine

namespace tarnwick {
class DatabaseManager;
class Connection;
enum class DatabaseQueryIntent;
}  // namespace tarnwick

namespace tarnwick::KeyDiagnosisEngine {

// The per-key error kinds of all time: key_stats_v2's counters cover the words
// classified since they were added; older words are counted from word_events.
ErrorTypeCounts loadErrorTypeCounts(const std::string& inputSourceId, Connection& db);
// One call of a read or a write of the store.
using PageAccess = std::function<void(const std::function<void(Connection&)>&)>;
// Runs each of the reads given, in any order or side by side, and returns
// once all have run (or throws the first one's error).
using PageReads = std::function<void(const std::vector<std::function<void(Connection&)>>&)>;
// The same counts, each page of the older words' time (kPageMs) taken from
// its stored totals, or read (the counters first, then `pagesPerCall` pages
// at a time, each in one call of `read`, or together through `pageReads`
// when given, so that no read grows with the history) and stored through
// `write`, one call per such group, unless one of its words changed
// meanwhile. A write that fails or gives up stores nothing: the pages are
// read again next time. When `suffice` holds for the counters and the stored
// totals, the pages not stored are left unread.
inline constexpr std::size_t kErrorTypePagesPerCall = 4;  // a month: a read of some 110 ms at five years
using CountsSuffice = std::function<bool(const ErrorTypeCounts&)>;
ErrorTypeCounts loadErrorTypeCountsInPages(const std::string& inputSourceId, const PageAccess& read,
                                           const PageAccess& write,
                                           std::size_t pagesPerCall = kErrorTypePagesPerCall,
                                           const PageReads& pageReads = {}, const CountsSuffice& suffice = {});
std::int64_t errorTypeCountCutoff(Connection& db);
ErrorTypeCounts fetchAggregatedErrorTypeCounts(Connection& db, const std::string& inputSourceId);
ErrorTypeCounts fetchWordEventErrorTypeCounts(std::int64_t fromMs, std::int64_t toMs, const std::string& inputSourceId,
                                              Connection& db);
ErrorTypeCounts mergeErrorTypeCounts(ErrorTypeCounts a, const ErrorTypeCounts& b);

// The keys each finger types on the input source's layout; the QWERTY model's
// when the source resolves to no layout family.
FingerKeys fingerKeysFor(const std::string& inputSourceId);

// The intent of each read, asked as the read is made; none: the calling
// thread's current intent.
using ReadIntent = std::function<DatabaseQueryIntent()>;

// Loads the source's statistics and words of the last 30 days and merges the
// reasons; none when a load failed (logged).
std::optional<KeyReasons> tryDiagnose(const std::string& inputSourceId, DatabaseManager& db,
                                      const FingerKeys& fingerKeys, const AppNames& appNames,
                                      const ReadIntent& readIntent = {});
// As above, with the words of the 30 days before `nowMs`.
std::optional<KeyReasons> tryDiagnose(const std::string& inputSourceId, DatabaseManager& db,
                                      const FingerKeys& fingerKeys, const AppNames& appNames, std::int64_t nowMs,
                                      const ReadIntent& readIntent = {});

// The reasons, and whether classifying words older than the month can still
// change them: not once the error-kind counts read decided every frequent
// swap of the month's words, since classifying more words only adds to them.
struct Diagnosis {
    KeyReasons reasons;
    bool swapsDecided = false;
    // Where the month's words read begin: the oldest one's time, or the
    // span's start when there were none.
    std::int64_t wordsFromMs = 0;
    bool anyWordRead = false;
};
std::optional<Diagnosis> tryDiagnoseForKeeping(const std::string& inputSourceId, DatabaseManager& db,
                                               const FingerKeys& fingerKeys, const AppNames& appNames,
                                               std::int64_t nowMs, const ReadIntent& readIntent = {});

}  // namespace tarnwick::KeyDiagnosisEngine

namespace tarnwick {

// The last per-key diagnosis and the input source it was made for. A failed
// diagnosis is not kept, so the next call computes again.
class KeyDiagnosisCache {
public:
    using Compute = std::function<std::optional<KeyDiagnosisEngine::KeyReasons>(const std::string& inputSourceId)>;

    explicit KeyDiagnosisCache(Compute compute) : compute_(std::move(compute)) {}

    // Never throws; an empty map when the diagnosis failed.
    KeyDiagnosisEngine::KeyReasons reasons(const std::string& inputSourceId);

private:
    Compute compute_;
    std::mutex mutex_;
    std::optional<KeyDiagnosisEngine::KeyReasons> cachedResults_;
    std::optional<std::string> cachedInputSourceId_;
};

}  // namespace tarnwick
