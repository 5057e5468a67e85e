#pragma once

// Reads of the learner's tables that one Training load asks for several
// times, kept while no commit has changed what they read: the fortnight's
// key-pair sums (asked by the candidates, the steps' entities and the
// watchlist, 3-6 ms a read at five years) and the mastered key pairs (asked
// by the candidates, the steps' entities and each key-pair target).
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "diagnostics/AppLogField.hpp"
#include "learner/LearnerQueries.hpp"
#include "models/records/LetterTransition.hpp"

namespace tarnwick {
class DatabaseManager;
}

namespace tarnwick::learner {

struct TransitionWindowRow {
    std::string fromChar;  // NULL read as ""
    std::string toChar;
    learner_queries::WindowSums sums;
    bool operator==(const TransitionWindowRow&) const = default;
};
using TransitionWindowRows = std::vector<TransitionWindowRow>;

// letter_transitions_daily of the source's local days from `sinceMs`'s on,
// summed per pair, as `learner_queries::visitTransitionWindowSums` gives
// them. Read under `label` on the caller's lane, or the rows the last read
// kept when they are of the same source and first day and no commit has
// changed what they read since. The future ends with the read's error.
std::future<std::shared_ptr<const TransitionWindowRows>> startTransitionWindowRows(DatabaseManager& database,
                                                                                   AppLogName label,
                                                                                   const std::string& inputSourceId,
                                                                                   std::int64_t sinceMs,
                                                                                   std::stop_token stop = {});
// The same, waited for; throws the read's error.
std::shared_ptr<const TransitionWindowRows> transitionWindowRows(DatabaseManager& database, AppLogName label,
                                                                 const std::string& inputSourceId,
                                                                 std::int64_t sinceMs);

// By from + U+001F + to; sums missing or below zero count 0.
std::map<std::string, WindowCounts> windowCountsOf(const TransitionWindowRows& rows);

// `learner_queries::masteredTransitions` of the source, as the window rows
// above: read under `label`, or the rows the last read kept.
using MasteredTransitions = std::vector<LetterTransition>;
std::future<std::shared_ptr<const MasteredTransitions>> startMasteredTransitions(DatabaseManager& database,
                                                                                 AppLogName label,
                                                                                 const std::string& inputSourceId,
                                                                                 std::int64_t minTotalCount,
                                                                                 std::stop_token stop = {});
std::shared_ptr<const MasteredTransitions> masteredTransitions(DatabaseManager& database, AppLogName label,
                                                               const std::string& inputSourceId,
                                                               std::int64_t minTotalCount);

}  // namespace tarnwick::learner
