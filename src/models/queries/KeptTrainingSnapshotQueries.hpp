#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// The reads behind the kept Training load's change token. Each runs on the
// connection it is given, inside the caller's read, and throws the
// database's error unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_training_snapshot_queries {

// The newest row of each table the load reads (word_events, the key, pair,
// triple and daily statistics, drill sessions and attributions, the mastery
// tables, transfer tests), as one `readChangeToken` sum. The keys' newest
// row is the newest with a key code: not an error-kind row.
std::int64_t historyMarks(Connection& db);
// The curriculum steps with a completion stamp and the newest stamp, summed.
std::int64_t stepOutcomeMarks(Connection& db);
// The newest curriculum session, its newest completion and the newest step, summed.
std::int64_t planMarks(Connection& db);
// The curriculum sessions not completed that were created before `createdBeforeMs`.
std::int64_t openSessionsCreatedBefore(Connection& db, std::int64_t createdBeforeMs);

// One stored value of what the mastery run writes.
struct MasteryValue {
    enum class Kind { null, stampSet, integer, real, text };
    Kind kind = Kind::null;
    // `integer` and `real`: the number's bytes; `text`: its text (a blob's
    // bytes). Valid during the call.
    std::string_view bytes;
};
struct MasteryStateVisitor {
    std::function<void(std::string_view table)> table;  // before the table's rows
    std::function<void()> row;                          // before the row's values
    std::function<void(const MasteryValue&)> value;
};
// Walks what the mastery run leaves in place: every row of letter_transitions,
// letter_trigrams, key_stats_v2, user_word_mastery, pathology_mastery,
// transfer_tests and bottleneck_focus in rowid order, a value per column,
// then the values of the settings `averageFlightKey` and
// `averageWordCharFlightKey` in key order. The run's stamps (when it ran) are
// given only as set or NULL; the per-key error kinds, which the repair sweep
// adds to as it classifies old words, are left out, and so are the keys'
// error-kind rows (keycode -1), which it adds. Prepared for each call.
void walkMasteryState(Connection& db, std::string_view averageFlightKey, std::string_view averageWordCharFlightKey,
                      const MasteryStateVisitor& visit);

}  // namespace tarnwick::kept_training_snapshot_queries
