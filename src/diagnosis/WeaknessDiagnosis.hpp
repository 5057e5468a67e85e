#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/AppLog.hpp"
#include "drills/ConfidenceLevel.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"

namespace tarnwick {

namespace DiagnosisEngine {

// One stored word event as the weakness diagnosis reads it.
using DiagnosisWordEvent = diagnosis_history_queries::DiagnosisWordEvent;

// A word event with its key lists decoded to lower-case characters; a list
// that does not decode is nil.
struct ParsedDiagnosisEvent {
    std::int64_t timestamp = 0;
    std::optional<std::string> appBundleId;
    std::string firstAttempt;
    std::string finalWord;
    bool wasCorrected = false;
    bool wasMisspelled = false;
    bool isRealWord = false;
    std::optional<std::vector<std::string>> intendedKeys;
    std::optional<std::vector<std::string>> errorKeys;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> typingDomain;
};

struct Evidence {
    int errors = 0;    // corrected or misspelled words
    int sessions = 0;  // runs of words without a pause of more than 30 minutes
    int apps = 0;      // distinct applications
    bool operator==(const Evidence&) const = default;
};

// The characters that get a symbol drill rather than a key focus drill.
const std::set<std::string>& symbolDrillCharacters();
int tieBreakRank(DrillType type);

// The detectors' counts of a month of words (WeaknessDetectors.hpp).
struct WeaknessTally;

Evidence measureEvidence(const std::vector<ParsedDiagnosisEvent>& events);
Evidence measureEvidence(const WeaknessTally& tally);
// Words per minute of each usable event; drill words, missing or sub-millisecond
// durations, empty words and values outside (0, 250] are left out.
std::vector<double> wordWpmSamples(const std::vector<ParsedDiagnosisEvent>& events);
// Below 0.6 `stabilityIndex` of the speeds (ConsistencyStatistics.hpp) the
// list is low-confidence: the speed varies too much between sessions.
ConfidenceLevel assessConfidence(const Evidence& evidence, const std::vector<double>& wpmSamples);
// The same with the samples' stability index.
ConfidenceLevel assessConfidence(const Evidence& evidence, double speedStability);
// The row's texts move into the event: a window is parsed as it is read,
// never held twice.
ParsedDiagnosisEvent parseEvent(DiagnosisWordEvent&& row);
// Stable: nearly equal severities (less than 0.01 apart) go by tieBreakRank,
// others by severity, highest first.
void orderDiagnoses(std::vector<DrillDiagnosis>& diagnoses);

// The letter most often among the events' error keys; nil when none.
std::optional<std::string> mostMistypedLetter(const std::vector<ParsedDiagnosisEvent>& events);
std::optional<std::string> mostMistypedLetter(const WeaknessTally& tally);
// Slots in slot order (empty ones allowed) to the ordered list; drill types
// no weakness drill uses are dropped, and an empty result becomes the single
// all-mastered diagnosis.
std::vector<DrillDiagnosis> combineCandidates(const std::vector<std::optional<DrillDiagnosis>>& slots,
                                              const std::vector<ParsedDiagnosisEvent>& events);
std::vector<DrillDiagnosis> combineCandidates(const std::vector<std::optional<DrillDiagnosis>>& slots,
                                              const WeaknessTally& tally);

inline const std::vector<std::int64_t> kSharedFetchDelaysNs{25'000'000, 75'000'000, 150'000'000};

// Runs `load`; while it fails because the database is closed, sleeps each of
// `delaysNs` in turn and tries again. Still closed after the last try: logs
// and returns `fallback`. Any other error is rethrown.
template <typename T>
T sharedFetch(T fallback, const std::vector<std::int64_t>& delaysNs, const std::function<void(std::int64_t)>& sleep,
              const std::function<T()>& load) {
    auto isClosed = [](const std::exception& error) {
        auto state = DatabaseManager::parseUnavailableState(error);
        return state && *state == DatabaseManager::LifecycleState::closed;
    };
    try {
        return load();
    } catch (const std::exception& error) {
        if (!isClosed(error)) throw;
    }
    for (std::int64_t delay : delaysNs) {
        sleep(delay);
        try {
            return load();
        } catch (const std::exception& error) {
            if (!isClosed(error)) throw;
        }
    }
    AppLog::info(AppLogEventID::diagnosisEngineDiagnosisSharedFetchUnavailableOperationAttemptsStateClosed,
                 {AppLogField::integer(AppLogFieldKey::attemptCount,
                                       static_cast<std::int64_t>(delaysNs.size()) + 1)});
    return fallback;
}

}  // namespace DiagnosisEngine
}  // namespace tarnwick
