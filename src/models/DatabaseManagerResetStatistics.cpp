#include <limits>

#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

void DatabaseManager::resetStatistics(Connection& connection) {
    static constexpr const char* kStatements[] = {
        "DELETE FROM error_patterns",
        "DELETE FROM keystroke_replay",
        "DELETE FROM word_events",
        "DELETE FROM key_stats_v2",
        // The Keyboard tab's startup copies of key_stats_v2.
        "DELETE FROM settings WHERE substr(key, 1, 35) = 'keyboard_startup_snapshot_cache_v1_'",
        // The overview's warm start copies, figures of the deleted typing.
        "DELETE FROM settings WHERE substr(key, 1, 35) = 'overview_startup_snapshot_cache_v1_'",
        // The Training tab's start-up copies of its focus targets and watchlist.
        "DELETE FROM settings WHERE substr(key, 1, 32) = 'training_focus_startup_cache_v1_'",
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
    // The word event summaries' triggers stand aside for the deletes (a fill
    // bound no id is above); the summaries are emptied with them and, with no
    // word left to fill, are ready.
    const bool summarized = connection.tableExists("word_event_summary_fill");
    if (summarized) {
        connection.run("UPDATE word_event_summary_fill SET filled_through_id = 0, fill_ceiling_id = ?",
                       std::numeric_limits<std::int64_t>::max());
    }
    // The drill word summaries the same way.
    const bool drillSummarized = connection.tableExists("drill_word_summary_fill");
    if (drillSummarized) {
        connection.run("UPDATE drill_word_summary_fill SET filled_through_id = 0, fill_ceiling_id = ?",
                       std::numeric_limits<std::int64_t>::max());
    }
    // And the overview's copy of the words.
    const bool overviewCopied = connection.tableExists("overview_word_fill");
    if (overviewCopied) {
        connection.run("UPDATE overview_word_fill SET filled_through_id = 0, fill_ceiling_id = ?",
                       std::numeric_limits<std::int64_t>::max());
    }
    // And the time lost's summaries.
    const bool correctionTimed = connection.tableExists("correction_time_fill");
    if (correctionTimed) {
        connection.run("UPDATE correction_time_fill SET filled_through_id = 0, fill_ceiling_id = ?",
                       std::numeric_limits<std::int64_t>::max());
    }
    for (const char* statement : kStatements) connection.run(statement);
    overview_projection_revision::raise(connection);
    if (summarized) {
        connection.run("DELETE FROM word_event_source_counts");
        connection.run("DELETE FROM word_event_hourly_words");
        connection.run("UPDATE word_event_summary_fill SET filled_through_id = 0, fill_ceiling_id = 0");
        saveSettingValue(connection, word_event_summaries::kReadyKey, "1");
    }
    if (drillSummarized) {
        connection.run("DELETE FROM drill_word_summaries");
        connection.run("UPDATE drill_word_summary_fill SET filled_through_id = 0, fill_ceiling_id = 0");
        saveSettingValue(connection, drill_word_summaries::kReadyKey, "1");
    }
    if (overviewCopied) {
        connection.run("DELETE FROM overview_words");
        connection.run("DELETE FROM overview_word_grades");
        connection.run("DELETE FROM overview_app_quarters");
        connection.run("DELETE FROM overview_burst_app_quarters");
        connection.run("DELETE FROM overview_burst_words");
        connection.run("UPDATE overview_word_fill SET filled_through_id = 0, fill_ceiling_id = 0");
        saveSettingValue(connection, overview_words::kReadyKey, "1");
    }
    if (correctionTimed) {
        connection.run("DELETE FROM correction_time_hours");
        connection.run("DELETE FROM correction_time_corrected_words");
        connection.run("UPDATE correction_time_fill SET filled_through_id = 0, fill_ceiling_id = 0");
        saveSettingValue(connection, correction_time_summaries::kReadyKey, "1");
    }
}

}  // namespace tarnwick
