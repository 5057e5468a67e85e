#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagnosis/WeaknessDiagnosis.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "vocabulary/KeyPosition.hpp"

namespace tarnwick {

class DatabaseManager;

namespace DiagnosisEngine {

// One day of the speed-sensitivity detector's input.
struct DailySpeedAggregate {
    std::string day;  // "yyyy-MM-dd"
    double accuracyPct = 0;
    double avgWpm = 0;
};

struct DayAccumulator {
    int totalWords = 0;
    int correctedWords = 0;
};

struct BigramStat {
    int total = 0;
    int errors = 0;
};
using BigramCount = BigramStat;

struct ReachPair {
    std::string from;
    std::string to;
    auto operator<=>(const ReachPair&) const = default;
};

// Lower-case letter to the finger that types it on the user's layout.
using FingerMap = std::unordered_map<std::string, FingerID>;
// The input source's own layout; the built-in QWERTY model when it resolves to no family.
FingerMap fingerMapFor(const std::string& inputSourceId);
FingerMap qwertyFingerMap();

using KeyPredicate = std::function<bool(const std::string&)>;
struct KeyCounts {
    std::map<std::string, int> occurrences;  // intended keys
    std::map<std::string, int> errors;       // error keys
};
// Over events holding both key lists; keys failing `predicate` are not counted.
KeyCounts countKeys(const std::vector<ParsedDiagnosisEvent>& events, const KeyPredicate& predicate = {});

// A pause longer than this between two words starts a new session.
inline constexpr std::int64_t kSessionGapMs = 1'800'000;

// The sessions of words' times, as runs of times each at most the session
// gap after the one before it: their number is that of the sorted times'
// gaps above it, plus one. Times come in any order; a handful of runs a day
// stand for the day's thousands of times.
class SessionSpans {
public:
    struct Span {
        std::int64_t firstMs = 0;
        std::int64_t lastMs = 0;
        bool operator==(const Span&) const = default;
    };

    void add(std::int64_t timestampMs) { add(Span{timestampMs, timestampMs}); }
    void merge(const SessionSpans& other);
    std::size_t count() const { return spans_.size(); }
    // In time order, each more than the gap after the one before it.
    const std::vector<Span>& spans() const { return spans_; }
    // None for spans out of that order.
    static std::optional<SessionSpans> of(std::vector<Span> spans);
    bool operator==(const SessionSpans&) const = default;

private:
    void add(Span span);
    std::vector<Span> spans_;
};

// What the detectors count in a month of words, gathered one word at a time:
// a heavy month is some 150,000 words, tens of megabytes once parsed, while
// the counts are a few thousand entries.
struct WeaknessTally {
    int errors = 0;                              // corrected or misspelled words
    SessionSpans sessions;
    std::unordered_set<std::string> apps;        // non-empty application ids
    RunningSpread speeds;                        // of the samples wordWpmSamples gives
    KeyCounts keys;                              // as countKeys gives them
    std::map<std::string, int> transpositions;   // pairs of corrected words typed outside drills
    std::map<std::pair<std::string, std::string>, BigramStat> transitions;  // intended letter pairs
    std::map<ReachPair, BigramStat> reaches;     // typed letter pairs outside drills
    std::map<std::string, DayAccumulator> days;  // words outside drills by local day

    void add(const ParsedDiagnosisEvent& event);
    // Adds the tally of the words that came after this one's, as if they had
    // been added here one by one (the speeds' spread up to rounding).
    void merge(const WeaknessTally& later);

private:
    std::string localDayOf(std::int64_t timestampMs);

    // The local day of the quarter hour the last word fell in, when the whole
    // quarter lies in one day: formatting each word's day was a tenth of a
    // month's tally, and local days change at quarter hours.
    std::optional<std::int64_t> dayQuarter_;
    std::optional<std::string> dayOfQuarter_;
};
// The detectors that take a list of events tally it first.
WeaknessTally tallyOf(const std::vector<ParsedDiagnosisEvent>& events);

// 1 - m/100 + 0.5 * max((m - r)/100, 0); a missing value counts as 0.
double masteryPriority(std::optional<double> mastery, std::optional<double> recentMastery);

// "he/eh" for "teh" typed for "the": exactly one swap of two neighbouring
// ASCII letters in words of the same length.
std::optional<std::string> transpositionPair(const std::string& firstAttempt, const std::string& finalWord);
std::optional<std::string> mostFrequentTranspositionPair(const std::vector<ParsedDiagnosisEvent>& events);
std::optional<std::string> mostFrequentTranspositionPair(const WeaknessTally& tally);

std::optional<DrillDiagnosis> detectTransposition(const std::vector<DailyStat>& dailyStats,
                                                  const std::vector<ParsedDiagnosisEvent>& events);
std::optional<DrillDiagnosis> detectTransposition(const std::vector<DailyStat>& dailyStats,
                                                  const WeaknessTally& tally);
std::optional<DrillDiagnosis> keyMasteryDiagnosis(const std::vector<KeyStat>& stats);
std::optional<DrillDiagnosis> detectKeyAccuracy(const std::vector<ParsedDiagnosisEvent>& events);
std::optional<DrillDiagnosis> detectKeyAccuracy(const WeaknessTally& tally);
std::optional<DrillDiagnosis> transitionMasteryDiagnosis(const std::vector<LetterTransition>& transitions);
std::optional<DrillDiagnosis> detectTransitionErrors(const std::vector<ParsedDiagnosisEvent>& events);
std::optional<DrillDiagnosis> detectTransitionErrors(const WeaknessTally& tally);
bool isSameFingerPair(const std::string& a, const std::string& b, const FingerMap& fingers);
std::optional<DrillDiagnosis> detectFingerReach(const std::vector<ParsedDiagnosisEvent>& events,
                                                const FingerMap& fingers);
std::optional<DrillDiagnosis> detectFingerReach(const WeaknessTally& tally, const FingerMap& fingers);
std::vector<DailySpeedAggregate> dailySpeedAggregates(const std::vector<ParsedDiagnosisEvent>& events,
                                                      const std::map<std::string, double>& wpmByDay);
std::vector<DailySpeedAggregate> dailySpeedAggregates(const WeaknessTally& tally,
                                                      const std::map<std::string, double>& wpmByDay);
std::optional<DrillDiagnosis> speedSensitivityDiagnosis(const std::vector<DailySpeedAggregate>& days);
// The slowest letter typed with at least the given number of timed presses;
// none when no letter qualifies. Throws when the read fails.
using SlowestLetter = std::function<std::optional<std::string>(std::int64_t minimumFlightCount)>;
std::optional<DrillDiagnosis> detectSpeedSensitivity(const std::vector<ParsedDiagnosisEvent>& events,
                                                     const std::map<std::string, double>& wpmByDay,
                                                     const SlowestLetter& slowestLetter);
std::optional<DrillDiagnosis> detectSpeedSensitivity(const WeaknessTally& tally,
                                                     const std::map<std::string, double>& wpmByDay,
                                                     const SlowestLetter& slowestLetter);
std::optional<DrillDiagnosis> detectWeakFinger(const std::vector<ParsedDiagnosisEvent>& events,
                                               const FingerMap& fingers);
std::optional<DrillDiagnosis> detectWeakFinger(const WeaknessTally& tally, const FingerMap& fingers);
// Drops the diagnoses all of whose targets were last measured as improved.
std::vector<DrillDiagnosis> dropImprovedPatterns(std::vector<DrillDiagnosis> diagnoses,
                                                 const std::vector<DrillAttribution>& attributions);

// The database-backed detectors; any failed read gives nothing.
std::optional<DrillDiagnosis> detectKeyMastery(const std::string& inputSourceId, DatabaseManager& db);
std::optional<DrillDiagnosis> detectTransitionMastery(const std::string& inputSourceId, DatabaseManager& db);
SlowestLetter slowestLetterReader(const std::string& inputSourceId, DatabaseManager& db);

}  // namespace DiagnosisEngine
}  // namespace tarnwick
