#include "models/DatabaseManager.hpp"

namespace tarnwick {

void DatabaseManager::resetStatistics(Connection& connection) {
    static constexpr const char* kStatements[] = {
        "DELETE FROM error_patterns",
        "DELETE FROM keystroke_replay",
        "DELETE FROM word_events",
        "DELETE FROM key_stats_v2",
        // The Keyboard tab's startup copies of key_stats_v2.
        "DELETE FROM settings WHERE substr(key, 1, 35) = 'keyboard_startup_snapshot_cache_v1_'",
        "DELETE FROM key_stats",
        "DELETE FROM letter_transitions",
        "DELETE FROM letter_transitions_daily",
        "DELETE FROM finger_stats",
        "DELETE FROM daily_stats",
        "DELETE FROM app_stats",
        "DELETE FROM word_length_stats",
        "DELETE FROM drill_sessions",
        "DELETE FROM drill_words",
        "DELETE FROM personal_bests",
        "DELETE FROM typing_bursts",
        "DELETE FROM bottleneck_focus",
        "DELETE FROM transfer_tests",
        // What would otherwise show the deleted typing again: the overview's
        // projected rows and their watermarks, and the per-key, per-word and
        // per-pattern tables derived from the deleted words.
        "DELETE FROM overview_projection_day",
        "DELETE FROM overview_projection_app_day",
        "DELETE FROM overview_projection_snapshot",
        "DELETE FROM overview_projection_meta",
        "DELETE FROM key_stats_daily",
        "DELETE FROM letter_trigrams",
        "DELETE FROM user_word_mastery",
        "DELETE FROM user_word_mastery_daily",
    };
    for (const char* statement : kStatements) connection.run(statement);
}

}  // namespace tarnwick
