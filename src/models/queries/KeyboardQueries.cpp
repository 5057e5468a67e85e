#include "models/queries/KeyboardQueries.hpp"

#include <string>

#include "models/ChangeToken.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::keyboard_queries {

std::int64_t keyStatsChangeToken(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM key_stats_v2",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_daily",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_transitions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_trigrams"});
}

std::int64_t keyReasonsChangeToken(Connection& db) {
    // Not the error-kind rows (keycode -1): classifying words adds them, and
    // the backlog counts beside this one follow the classifying.
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM key_stats_v2 WHERE keycode >= 0",
                                "SELECT COALESCE(MAX(rowid), 0) FROM key_stats_daily",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_transitions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM letter_trigrams",
                                "SELECT COALESCE(MAX(rowid), 0) FROM finger_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM word_events"});
}

}  // namespace tarnwick::keyboard_queries
