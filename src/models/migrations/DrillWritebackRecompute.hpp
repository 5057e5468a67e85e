#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The one-time repair that takes the contributions of drill words out of the
// learner aggregates (migration "v74_drill_writeback_aggregation_recompute").
namespace tarnwick {
class Connection;
}

namespace tarnwick::app_migrations {

// One word event of the drill application, decoded.
struct M35DrillEvent {
    std::int64_t id = 0;
    std::int64_t timestamp = 0;           // ms since 1970; NULL reads 0
    std::string inputSourceId;            // trimmed; "unknown" when missing
    std::string word;                     // final_word, full-Unicode lower case
    std::vector<std::string> characters;  // grapheme clusters of `word`
    std::set<std::int64_t> errorPositions;
    bool wasCorrected = false;
    bool wasMisspelled = false;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> errorTypes, errorKeys, intendedKeys;
    std::string day;  // local day key of `timestamp`
};

struct M35TransitionKey {
    std::string fromChar, toChar, inputSourceId;
    auto operator<=>(const M35TransitionKey&) const = default;
};
struct M35DailyTransitionKey {
    std::string date, fromChar, toChar, inputSourceId;
    auto operator<=>(const M35DailyTransitionKey&) const = default;
};
struct M35TransitionAggregate {
    std::int64_t totalCount = 0, errorCount = 0;
    double sumFlightMs = 0, sumSquaredFlightMs = 0;
    std::int64_t flightCount = 0;
};
struct M35TrigramKey {
    std::string inputSourceId, trigram;
    auto operator<=>(const M35TrigramKey&) const = default;
};
struct M35TrigramAggregate {
    std::int64_t totalCount = 0, errorCount = 0;
};
struct M35KeyStatKey {
    std::int64_t keycode = 0;
    std::string inputSourceId, keyChar;
    std::int64_t modifierFlags = 0;
    auto operator<=>(const M35KeyStatKey&) const = default;
};
struct M35KeyStatAggregate {
    std::int64_t totalPresses = 0, correctPresses = 0;
    double durationWeightedTotal = 0, sumSquaredFlightMs = 0, sumFlightMs = 0;
    std::int64_t flightCount = 0;
    std::int64_t substitutionCount = 0, transpositionCount = 0, omissionCount = 0, insertionCount = 0,
                 anticipationCount = 0, doubledKeyCount = 0;
};
struct M35WordDailyKey {
    std::string date, word;
    auto operator<=>(const M35WordDailyKey&) const = default;
};
struct M35WordMasteryAggregate {
    std::int64_t totalObservations = 0, totalCorrect = 0, passiveObservationCount = 0;
    double sumDurationMs = 0;
    std::int64_t sumCharCount = 0;
    std::optional<double> emaCharFlightMs;
    std::int64_t firstObservedMs = 0, lastObservationMs = 0;
};

// What the drill scan collects.
struct M35Contributions {
    std::map<M35TransitionKey, M35TransitionAggregate> transitions;
    std::map<M35DailyTransitionKey, M35TransitionAggregate> dailyTransitions;
    std::map<M35TrigramKey, M35TrigramAggregate> trigrams;
    std::map<M35KeyStatKey, M35KeyStatAggregate> keyStats;
    std::set<std::string> drillWords;
    std::set<M35WordDailyKey> drillWordDays;
};

// The built-in QWERTY model's virtual key code of a lower-case letter a to z.
std::optional<std::int64_t> qwertyKeyCode(std::string_view character);

// One character of a key pair or key in its canonical form: a letter outside
// the QWERTY map whose diacritic-free lower-case form is in it becomes that
// form (é becomes e); anything else is returned unchanged.
std::string canonicalKeyCharacter(std::string_view text);

// A nullable JSON text as an array of strings or integers; anything else,
// including an array holding another kind of element, gives an empty array.
// Defined for std::string and std::int64_t.
template <typename Element>
std::vector<Element> decodeJSONArray(const std::optional<std::string>& json);

void snapshotPreM35Tables(Connection& db);
// The drill scan and the four apply steps.
void recomputeDrillWriteback(Connection& db);

// The collectors of the drill scan, in the order the scan feeds them.
void accumulateM35Transitions(const M35DrillEvent& event, M35Contributions& contributions);
void accumulateM35Trigrams(const M35DrillEvent& event, M35Contributions& contributions);
void accumulateM35KeyStats(const M35DrillEvent& event, M35Contributions& contributions);
void accumulateM35ErrorKinds(const M35DrillEvent& event, M35Contributions& contributions);
void addM35ErrorKind(std::string_view kind, const std::string& keyChar, const std::string& inputSourceId,
                     std::map<M35KeyStatKey, M35KeyStatAggregate>& keyStats);
void accumulateM35Words(const M35DrillEvent& event, M35Contributions& contributions);

// Subtract the drill contributions from existing rows, never below zero; no
// row is created.
void applyM35Transitions(Connection& db, const M35Contributions& contributions);
void applyM35Trigrams(Connection& db, const M35Contributions& contributions);
void applyM35KeyStats(Connection& db, const M35Contributions& contributions);

// The word and daily mastery of each drill word rebuilt from its non-drill
// word events (matched by the database's LOWER, then by full lower case).
struct M35WordRecompute {
    std::map<std::string, M35WordMasteryAggregate> words;
    std::map<M35WordDailyKey, M35WordMasteryAggregate> daily;
};
M35WordRecompute recomputeM35WordMastery(Connection& db, const std::set<std::string>& drillWords);
// Rewrites the existing mastery rows of the drill words and drill word-days.
void applyM35WordMastery(Connection& db, const std::set<std::string>& drillWords,
                         const std::set<M35WordDailyKey>& drillWordDays);

}  // namespace tarnwick::app_migrations
