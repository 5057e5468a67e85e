#include "learner/TransitionWindowRows.hpp"

#include <ctime>
#include <mutex>
#include <optional>

#include "models/DatabaseManager.hpp"
#include "models/db/ColumnChangeCounter.hpp"
#include "models/db/DatabaseError.hpp"

namespace tarnwick::learner {

namespace {

// The local day SQLite's date(ms / 1000, 'unixepoch', 'localtime') gives:
// both ask the C library. Outside 1971-2037 SQLite shifts the year before it
// asks, so no day is named there and nothing is kept.
std::optional<std::string> firstDayOf(std::int64_t sinceMs) {
    constexpr std::int64_t kFirstMs = 31'536'000'000;    // 1971-01-01
    constexpr std::int64_t kLastMs = 2'145'916'800'000;  // 2038-01-01
    if (sinceMs < kFirstMs || sinceMs >= kLastMs) return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(sinceMs / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return std::nullopt;
    char day[16];
    if (std::strftime(day, sizeof day, "%Y-%m-%d", &local) == 0) return std::nullopt;
    return std::string(day);
}

struct Kept {
    std::string inputSourceId;
    std::string firstDay;
    ChangeCounts counts;  // taken before the read that gave the rows
    std::shared_ptr<const TransitionWindowRows> rows;
};

// One window kept: the callers ask for one fortnight at a time.
struct KeptWindow {
    ReadChangeWatch watch{{learner_queries::transitionWindowSumsSql()}, {"letter_transitions_daily"}};
    std::mutex mutex;
    std::optional<Kept> kept;
};

KeptWindow& keptWindow() {
    static KeptWindow window;
    return window;
}

}  // namespace

std::future<std::shared_ptr<const TransitionWindowRows>> startTransitionWindowRows(DatabaseManager& database,
                                                                                   AppLogName label,
                                                                                   const std::string& inputSourceId,
                                                                                   std::int64_t sinceMs,
                                                                                   std::stop_token stop) {
    auto& window = keptWindow();
    const auto firstDay = firstDayOf(sinceMs);
    std::optional<ChangeCounts> before;
    if (firstDay) {
        try {
            const auto pool = database.requireReader();
            before = window.watch.countsBefore(*pool);
            std::lock_guard lock(window.mutex);
            if (before && window.kept && window.kept->inputSourceId == inputSourceId &&
                window.kept->firstDay == *firstDay && window.kept->counts.holdUntil(*before, false)) {
                std::promise<std::shared_ptr<const TransitionWindowRows>> kept;
                kept.set_value(window.kept->rows);
                return kept.get_future();
            }
        } catch (const DatabaseError&) {
            before.reset();  // not open: the read below ends with that error
        }
    }
    return database.startScheduledRead(
        label,
        [&window, inputSourceId, sinceMs, firstDay, before](Connection& db) {
            auto rows = std::make_shared<TransitionWindowRows>();
            learner_queries::visitTransitionWindowSums(
                db, inputSourceId, sinceMs, [&](const learner_queries::TransitionWindowRow& row) {
                    rows->push_back({std::string(row.fromChar), std::string(row.toChar), row.sums});
                });
            // Kept only when no commit came between the counts and the read's
            // end: then the read saw the history as it stood at the counts.
            auto* pool = DatabaseManager::currentOperationPool();
            const auto after = pool && before ? window.watch.current(*pool) : std::nullopt;
            if (after && before->holdUntil(*after, false)) {
                std::lock_guard lock(window.mutex);
                window.kept = Kept{inputSourceId, *firstDay, *before, rows};
            }
            return std::shared_ptr<const TransitionWindowRows>(std::move(rows));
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
