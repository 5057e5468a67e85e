#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/LetterTransition.hpp"

namespace tarnwick {

class Connection;

// The learner model's reads over the statistics tables, and the scheduling of
// transfer tests. A window starts at a time (milliseconds since 1970) and
// holds the rows of its local day on. Each runs on the connection it is given
// and throws the database's error unchanged. Views in visited rows are valid
// during the visit only.
namespace learner_queries {

// letter_transitions rows of the source with at least `minTotalCount` and
// computed mastery, in table order.
std::string masteredTransitionsSql();
std::vector<LetterTransition> masteredTransitions(Connection& db, const std::string& inputSourceId,
                                                  std::int64_t minTotalCount);

// Presses (or transitions) and errors summed over a window; none where the
// sum is NULL.
struct WindowSums {
    std::optional<std::int64_t> occurrences;
    std::optional<std::int64_t> errors;
    bool operator==(const WindowSums&) const = default;
};

// key_stats_daily of one key in the window from `sinceMs`, every letter case
// (SQLite's ASCII LOWER); both sums none without a row.
WindowSums keyWindowSums(Connection& db, const std::string& inputSourceId, const std::string& key,
                         std::int64_t sinceMs);

// The window's sums of one key_char as stored (none for NULL).
struct KeyWindowRow {
    std::optional<std::string_view> keyChar;
    WindowSums sums;
};
// key_stats_daily in the window from `sinceMs`, a row per key_char.
void visitKeyWindowSums(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs,
                        const std::function<void(const KeyWindowRow&)>& visit);

// The window's sums of one key pair; NULL characters read as "".
struct TransitionWindowRow {
    std::string_view fromChar;
    std::string_view toChar;
    WindowSums sums;
};
// letter_transitions_daily in the window from `sinceMs`, a row per pair.
std::string transitionWindowSumsSql();
void visitTransitionWindowSums(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs,
                               const std::function<void(const TransitionWindowRow&)>& visit);
// The same sums of the one pair stored as `fromChar`, `toChar`; both none
// without a row.
WindowSums transitionWindowSums(Connection& db, const std::string& inputSourceId, const std::string& fromChar,
                                const std::string& toChar, std::int64_t sinceMs);

// A passive word event as the trigram counts take it.
struct TrigramWindowWord {
    std::string_view finalWord;
    std::optional<std::string_view> errorPositions;  // a JSON array
};
// The condition on word_events of the words the trigram counts read, without
// the window: the source is ?1. Passive typing in an application.
std::string trigramWindowWordsPredicate();
// The words of that condition of at least three characters, in the window
// from `sinceMs`, stored from `fromMs` until before `untilMs`.
void visitTrigramWindowWords(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs,
                             std::int64_t fromMs, std::int64_t untilMs,
                             const std::function<void(const TrigramWindowWord&)>& visit);

// The file column of PRAGMA database_list joined by "|".
std::string databaseIdentity(Connection& db);

// One waiting transfer test of a target. The drill session id is stored as text.
struct ScheduledTransferTest {
    std::string target;
    std::string targetType;
    std::int64_t scheduledAtMs = 0;
    std::int64_t windowMs = 0;
    std::optional<std::string> drillSessionId;
    std::string windowRationale;
    std::optional<double> preMastery;
    double inDrillMastery = 0;
    std::int64_t preObservationCount = 0;
};

// Schedules the test, or gives a test of the same target still waiting the
// new values: only one may wait per target (a unique index), and a plain
// insert would fail the whole write it belongs to.
void scheduleTransferTest(Connection& db, const ScheduledTransferTest& test);

}  // namespace learner_queries
}  // namespace tarnwick
