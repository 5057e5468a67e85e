#pragma once

// The window's sums of every key pair of a source, read once for the callers
// that ask while letter_transitions_daily is unchanged: one Training load asks
// for the same fortnight three times (its candidates, its steps' entities and
// the watchlist), some 3-6 ms a read at five years.
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "diagnostics/AppLogField.hpp"
#include "learner/LearnerQueries.hpp"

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

}  // namespace tarnwick::learner
