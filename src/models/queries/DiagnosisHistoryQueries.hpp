#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/queries/AccuracyProgress.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/StageRecords.hpp"
#include "vocabulary/TypingDomain.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::diagnosis_history_queries {

// The diagnosis and accuracy history: the passive words a diagnosis visits,
// the key, finger and key-pair statistics it reads, daily accuracy and its
// progress, and the rows of learned words, daily stats and classifier state.

struct DiagnosisWordEvent {
    std::int64_t timestamp = 0;
    std::optional<std::string> appBundleId;
    std::string firstAttempt;
    std::string finalWord;
    bool wasCorrected = false;
    bool wasMisspelled = false;
    std::int64_t isRealWord = 0;
    std::optional<std::string> intendedKeys;
    std::optional<std::string> errorKeys;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> typingDomain;
    bool operator==(const DiagnosisWordEvent&) const = default;
};
struct KeyFlightAverage {
    std::string key;
    double averageFlightMs = 0;
    std::int64_t totalPresses = 0;
    bool operator==(const KeyFlightAverage&) const = default;
};
struct AccuracySpan {
    double first = 0;
    double latest = 0;
    bool operator==(const AccuracySpan&) const = default;
};

// Passive words that carry an application, oldest first, handed to
// `visit` one at a time as they are read: a month of heavy typing is a
// few hundred thousand rows, which the caller keeps only in the form it
// needs.
using DiagnosisWordEventVisitor = std::function<void(DiagnosisWordEvent&&)>;
// The statement the visits run: with an end time, a source, a typing domain.
std::string diagnosisWordEventsSql(bool bounded = true, bool withSource = true, bool withDomain = false);
void visitDiagnosisWordEvents(Connection& db, std::int64_t sinceMs, const std::optional<std::string>& inputSourceId,
                              std::optional<TypingDomain> typingDomain, const DiagnosisWordEventVisitor& visit);
// Those before `beforeMs` only, when given.
void visitDiagnosisWordEvents(Connection& db, std::int64_t sinceMs, std::optional<std::int64_t> beforeMs,
                              const std::optional<std::string>& inputSourceId, std::optional<TypingDomain> typingDomain,
                              const DiagnosisWordEventVisitor& visit);
std::int64_t countPassiveWordEvents(Connection& db, const std::string& inputSourceId);
// Rows of the ten record types of the diagnostic report, by type name.
std::map<std::string, std::int64_t> fetchRecordCounts(Connection& db);
std::vector<KeyStat> fetchKeyStats(Connection& db, const std::optional<std::string>& inputSourceId);
// Key pairs of the source seen 20 times with a mastery above 0, lowest
// mastery and steepest recent decline first.
std::vector<LetterTransition> fetchWeakestTransitionsByMastery(Connection& db, const std::string& inputSourceId,
                                                               std::int64_t limit);
std::vector<FingerStat> fetchFingerStats(Connection& db, const std::optional<std::string>& inputSourceId);
// Rows with a key code of a known source.
std::vector<KeyStat> fetchKeyStatsByKeycode(Connection& db, const std::string& inputSourceId);
// Lower-case letters by average flight time, slowest first.
std::vector<KeyFlightAverage> fetchKeyFlightAverages(Connection& db, const std::string& inputSourceId,
                                                     std::int64_t minimumFlightCount, std::int64_t limit);
// (day key, accuracy percent) of days with at least 5 presses, newest first.
std::vector<std::pair<std::string, double>> fetchKeyDailyAccuracy(Connection& db, const std::string& key,
                                                                  const std::optional<std::string>& inputSourceId,
                                                                  std::int64_t limit);
// Both bounds inclusive, local day keys; date ascending.
std::vector<DailyStat> fetchDailyStats(DatabaseManager& manager, std::chrono::system_clock::time_point from,
                                       std::chrono::system_clock::time_point to,
                                       const std::optional<std::string>& inputSourceId);
std::vector<DailyStat> fetchDailyStats(Connection& db, const std::string& fromDayKey, const std::string& toDayKey,
                                       const std::optional<std::string>& inputSourceId);
// Earliest stored daily accuracy against the current confidence, per key.
std::map<std::string, AccuracyProgress> fetchKeyAccuracyProgress(Connection& db, const std::vector<std::string>& keys);
// Accuracy of the first 10 passive events against all of them, per word.
std::map<std::string, AccuracyProgress> fetchWordAccuracyProgress(Connection& db,
                                                                  const std::vector<std::string>& words);
// First and latest daily accuracy of a drill target this week; none for
// drill types without a history or fewer than two qualifying days.
// `drillType` is the case name of the drill kind.
std::optional<AccuracySpan> fetchDailyAccuracyHistory(DatabaseManager& manager, const std::string& target,
                                                      std::string_view drillType, const std::string& inputSourceId);
std::optional<AccuracySpan> fetchKeyWeekAccuracySpan(Connection& db, const std::string& key,
                                                     const std::string& inputSourceId,
                                                     const std::string& weekStartDayKey);
std::optional<AccuracySpan> fetchWordWeekAccuracySpan(Connection& db, const std::string& word,
                                                      const std::string& inputSourceId, std::int64_t weekStartMs);
// The start of the current week in the local calendar.
std::chrono::system_clock::time_point currentWeekStart(std::chrono::system_clock::time_point now);
std::optional<LearnedWord> fetchLearnedWord(Connection& db, const std::string& word);
// Write only the columns the table has; a missing row throws `RecordNotFoundError`.
void updateLearnedWord(Connection& db, const LearnedWord& word);
// "UPDATE OR <resolution>" when one is given.
enum class UpdateConflictResolution { rollback, abort, replace, fail, ignore };
void updateDailyStat(Connection& db, const DailyStat& stat,
                     std::optional<UpdateConflictResolution> conflictResolution = std::nullopt);
std::optional<ClassifierVersionState> fetchClassifierVersionState(Connection& db, std::int64_t id);

}  // namespace tarnwick::diagnosis_history_queries
