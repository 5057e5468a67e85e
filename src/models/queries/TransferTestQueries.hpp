#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/KeyStat.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The resolution of transfer tests: the tests in `transfer_tests`, the word
// spacing and daily mastery in `user_word_mastery` and
// `user_word_mastery_daily`, the active foci in `bottleneck_focus` and their
// graduation in `pathology_mastery`, and the flight sums of `key_stats_v2`
// and `letter_transitions` that rank the next focus. Each function runs on
// the connection it is given, cached unless it says otherwise, and throws the
// database's error unchanged; the writes need the writer. A visited row's
// texts are valid during its visit only.
namespace tarnwick::transfer_test_queries {

// --- tests

// The stored status of the test; none without the test.
std::optional<std::string> testStatus(Connection& db, std::int64_t testId);
// Every test in 'scheduled' status. Prepared per call.
std::vector<word_event_insert_queries::ScheduledWordTransferTest> scheduledTests(Connection& db);
// Stores the test's verdict with the observations it saw.
void setResolution(Connection& db, std::int64_t testId, const std::string& status, std::int64_t resolvedAtMs,
                   double postMastery, std::int64_t postObservationCount);
// Stores the test's verdict; without observations of its own it keeps the
// count it was scheduled with.
void setResolutionKeepingObservations(Connection& db, std::int64_t testId, const std::string& status,
                                      std::int64_t resolvedAtMs, double postMastery,
                                      std::optional<std::int64_t> postObservationCount);

// A test that expired before its verdict kept a mastery.
struct ExpiredTest {
    std::int64_t id = 0;
    std::string target;
    std::string targetType;
    std::optional<std::int64_t> scheduledAtMs;
    std::optional<std::int64_t> windowMs;
    std::optional<double> preMastery;
    std::optional<double> inDrillMastery;
    std::optional<std::int64_t> preObservationCount;
};
// Every expired test without a post mastery. Prepared per call.
std::vector<ExpiredTest> expiredTestsWithoutPostMastery(Connection& db);

// --- word mastery

// Takes the word's graduation back.
void clearWordGraduation(Connection& db, const std::string& word);
// The word's spacing step; none without the word or its step.
std::optional<std::int64_t> wordSpacingIntervalIndex(Connection& db, const std::string& word);
// Moves the word to spacing step `intervalIndex`, due at `nextDueMs`, with
// its transfer gap; a 'resolved_fail' verdict also takes the graduation back
// and counts a drill attempt, a 'resolved_pass' one clears the attempts.
void updateWordSpacing(Connection& db, const std::string& word, std::int64_t intervalIndex, std::int64_t nextDueMs,
                       double transferGap, const std::string& verdict);

// A word's daily mastery row; sums that may come back as real or integer are read leniently.
struct DailyMasteryRow {
    std::string date;
    std::string word;
    std::optional<double> sumDurationMs;
    std::optional<std::int64_t> sumCharCount;
    std::optional<std::int64_t> correctCount;
    std::optional<std::int64_t> totalCount;
};
// The word's daily rows from `firstDay` to `lastDay` ("yyyy-MM-dd",
// inclusive), oldest first. Prepared per call.
std::vector<DailyMasteryRow> wordMasteryDays(Connection& db, const std::string& word, const std::string& firstDay,
                                             const std::string& lastDay);

// --- foci

// The newest active focus naming the test, of any input source.
std::optional<BottleneckFocus> activeFocusNamingTest(Connection& db, std::int64_t testId);
// The active foci of the target type (its raw text), newest first, of every input source.
std::vector<BottleneckFocus> activeFociOfType(Connection& db, std::string_view targetType);
// Marks the focus resolved at `nowMs` by the test.
void resolveFocus(Connection& db, std::int64_t focusId, std::int64_t testId, std::int64_t nowMs);
// Graduates the source's unflagged row of the pathology class (its raw text)
// at `nowMs` with the error rate then, unless it graduated before.
void graduatePathology(Connection& db, const std::string& inputSourceId, std::string_view pathologyClass,
                       std::int64_t nowMs, std::optional<double> errorRate);

// --- flights

// Every per-key row, of every input source.
std::vector<KeyStat> allKeyStats(Connection& db);

// A key pair's flight sums; NULL texts as ''.
struct TransitionFlightSums {
    std::string_view fromChar;
    std::string_view toChar;
    double sumFlightMs = 0;  // NULL as 0
    std::optional<std::int64_t> flightCount;
};
// Visits the source's letter transitions that were typed and have flights. Prepared per call.
void visitTransitionFlightSums(Connection& db, const std::string& inputSourceId,
                               const std::function<void(const TransitionFlightSums&)>& visit);
// A key's flight sums; a NULL text as ''.
struct KeyFlightSums {
    std::string_view keyChar;
    double sumFlightMs = 0;  // NULL as 0
    std::optional<std::int64_t> flightCount;
};
// Visits the source's keys that were pressed and have flights. Prepared per call.
void visitKeyFlightSums(Connection& db, const std::string& inputSourceId,
                        const std::function<void(const KeyFlightSums&)>& visit);

}  // namespace tarnwick::transfer_test_queries
