#include "learner/TransitionWindowRows.hpp"

#include <utility>

#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/db/KeptReads.hpp"

namespace tarnwick::learner {

namespace {

using Key = std::pair<std::string, std::string>;  // source, first local day
using Rows = std::shared_ptr<const TransitionWindowRows>;

// Callers ask for one fortnight at a time; a second entry covers a change of day.
KeptReads<Key, Rows>& keptRows() {
    static auto& kept = *new KeptReads<Key, Rows>({learner_queries::transitionWindowSumsSql()},
                                                  {"letter_transitions_daily"}, 2);
    return kept;
}

Rows readRows(Connection& db, const std::string& inputSourceId, std::int64_t sinceMs) {
    auto rows = std::make_shared<TransitionWindowRows>();
    learner_queries::visitTransitionWindowSums(db, inputSourceId, sinceMs,
                                               [&](const learner_queries::TransitionWindowRow& row) {
                                                   rows->push_back({std::string(row.fromChar),
                                                                    std::string(row.toChar), row.sums});
                                               });
    return rows;
}

}  // namespace

std::future<std::shared_ptr<const TransitionWindowRows>> startTransitionWindowRows(DatabaseManager& database,
                                                                                   AppLogName label,
                                                                                   const std::string& inputSourceId,
                                                                                   std::int64_t sinceMs,
                                                                                   std::stop_token stop) {
    // The window's rows are those of its local days: one result per first day.
    Key key{inputSourceId, UserTypingModel::localDateKey(sinceMs)};
    auto& kept = keptRows();
    std::optional<ChangeCounts> before;
    try {
        const auto pool = database.requireReader();
        before = kept.countsBefore(*pool);
        if (auto rows = before ? kept.kept(*pool, key) : std::nullopt) {
            std::promise<Rows> found;
            found.set_value(std::move(*rows));
            return found.get_future();
        }
    } catch (const DatabaseError&) {
        before.reset();  // not open: the read below ends with that error
    }
    return database.startScheduledRead(
        label,
        [&kept, key = std::move(key), inputSourceId, sinceMs, before](Connection& db) {
            const auto fetch = [&](Connection& reader) { return readRows(reader, inputSourceId, sinceMs); };
            auto* pool = DatabaseManager::currentOperationPool();
            return pool ? kept.readAt(before, *pool, db, key, fetch) : fetch(db);
        },
        std::move(stop));
}

std::shared_ptr<const TransitionWindowRows> transitionWindowRows(DatabaseManager& database, AppLogName label,
                                                                 const std::string& inputSourceId,
                                                                 std::int64_t sinceMs) {
    return startTransitionWindowRows(database, label, inputSourceId, sinceMs).get();
}

std::map<std::string, WindowCounts> windowCountsOf(const TransitionWindowRows& rows) {
    const auto nonNegative = [](const std::optional<std::int64_t>& value) { return value && *value > 0 ? *value : 0; };
    std::map<std::string, WindowCounts> counts;
    for (const auto& row : rows) {
        counts[row.fromChar + kPairSeparator + row.toChar] = {nonNegative(row.sums.occurrences),
                                                              nonNegative(row.sums.errors)};
    }
    return counts;
}

}  // namespace tarnwick::learner
