#include "learner/KeptLearnerReads.hpp"

#include <utility>

#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/db/KeptReads.hpp"

namespace tarnwick::learner {

namespace {

template <typename Value>
using Shared = std::shared_ptr<const Value>;

// `fetch` in a read scheduled under `label`, or the value `kept` holds for
// `key`: the counts are taken before the read is queued, so that it is kept
// when no commit came between them and its end.
template <typename Key, typename Value, typename Fetch>
std::future<Shared<Value>> startKeptRead(DatabaseManager& database, KeptReads<Key, Shared<Value>>& kept,
                                         AppLogName label, Key key, Fetch fetch, std::stop_token stop) {
    std::optional<ChangeCounts> before;
    try {
        const auto pool = database.requireReader();
        before = kept.countsBefore(*pool);
        if (auto value = before ? kept.kept(*pool, key) : std::nullopt) {
            std::promise<Shared<Value>> found;
            found.set_value(std::move(*value));
            return found.get_future();
        }
    } catch (const DatabaseError&) {
        before.reset();  // not open: the read below ends with that error
    }
    return database.startScheduledRead(
        label,
        [&kept, key = std::move(key), fetch = std::move(fetch), before](Connection& db) {
            auto* pool = DatabaseManager::currentOperationPool();
            return pool ? kept.readAt(before, *pool, db, key, fetch) : fetch(db);
        },
        std::move(stop));
}

// Callers ask for one fortnight at a time; a second entry covers a change of day.
using WindowKey = std::pair<std::string, std::string>;  // source, first local day
KeptReads<WindowKey, Shared<TransitionWindowRows>>& keptWindowRows() {
    static auto& kept = *new KeptReads<WindowKey, Shared<TransitionWindowRows>>(
        {learner_queries::transitionWindowSumsSql()}, {"letter_transitions_daily"}, 2);
    return kept;
}

using TransitionsKey = std::pair<std::string, std::int64_t>;  // source, least total count
KeptReads<TransitionsKey, Shared<MasteredTransitions>>& keptMasteredTransitions() {
    static auto& kept = *new KeptReads<TransitionsKey, Shared<MasteredTransitions>>(
        {learner_queries::masteredTransitionsSql()}, {"letter_transitions"}, 2);
    return kept;
}

}  // namespace

std::future<std::shared_ptr<const TransitionWindowRows>> startTransitionWindowRows(DatabaseManager& database,
                                                                                   AppLogName label,
                                                                                   const std::string& inputSourceId,
                                                                                   std::int64_t sinceMs,
                                                                                   std::stop_token stop) {
    // The window's rows are those of its local days: one result per first day.
    return startKeptRead(
        database, keptWindowRows(), label, WindowKey{inputSourceId, UserTypingModel::localDateKey(sinceMs)},
        [inputSourceId, sinceMs](Connection& db) {
            auto rows = std::make_shared<TransitionWindowRows>();
            learner_queries::visitTransitionWindowSums(
                db, inputSourceId, sinceMs, [&](const learner_queries::TransitionWindowRow& row) {
                    rows->push_back({std::string(row.fromChar), std::string(row.toChar), row.sums});
                });
            return Shared<TransitionWindowRows>(std::move(rows));
        },
        std::move(stop));
}

std::shared_ptr<const TransitionWindowRows> transitionWindowRows(DatabaseManager& database, AppLogName label,
                                                                 const std::string& inputSourceId,
                                                                 std::int64_t sinceMs) {
    return startTransitionWindowRows(database, label, inputSourceId, sinceMs).get();
}

std::future<std::shared_ptr<const MasteredTransitions>> startMasteredTransitions(DatabaseManager& database,
                                                                                 AppLogName label,
                                                                                 const std::string& inputSourceId,
                                                                                 std::int64_t minTotalCount,
                                                                                 std::stop_token stop) {
    return startKeptRead(
        database, keptMasteredTransitions(), label, TransitionsKey{inputSourceId, minTotalCount},
        [inputSourceId, minTotalCount](Connection& db) {
            return std::make_shared<const MasteredTransitions>(
                learner_queries::masteredTransitions(db, inputSourceId, minTotalCount));
        },
        std::move(stop));
}

std::shared_ptr<const MasteredTransitions> masteredTransitions(DatabaseManager& database, AppLogName label,
                                                               const std::string& inputSourceId,
                                                               std::int64_t minTotalCount) {
    return startMasteredTransitions(database, label, inputSourceId, minTotalCount).get();
}

std::map<std::string, WindowCounts> windowCountsOf(const TransitionWindowRows& rows) {
    std::map<std::string, WindowCounts> counts;
    for (const auto& row : rows) counts[row.fromChar + kPairSeparator + row.toChar] = countsOf(row.sums);
    return counts;
}

}  // namespace tarnwick::learner
