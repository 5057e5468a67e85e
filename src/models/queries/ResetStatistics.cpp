#include "models/queries/ResetStatistics.hpp"

#include <limits>
#include <string>
#include <vector>

#include "models/OverviewProjectionRevision.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::reset_statistics {

void resetStatistics(Connection& connection) {
    static constexpr const char* kStatements[] = {
        // The per-key error kinds, the rollover evidence and the weakness
        // tallies stored for the old words, emptied first so that the word
        // deletes' triggers find no page to clear.
        "DELETE FROM key_error_type_pages",
        "DELETE FROM key_error_type_page_totals",
        "DELETE FROM rollover_evidence_pages",
        "DELETE FROM rollover_evidence_page_totals",
        "DELETE FROM weakness_tally_days",
        "DELETE FROM error_patterns",
        "DELETE FROM keystroke_replay",
        "DELETE FROM word_events",
        "DELETE FROM key_stats_v2",
        // The Keyboard tab's startup copies of key_stats_v2.
        "DELETE FROM settings WHERE substr(key, 1, 35) = 'keyboard_startup_snapshot_cache_v1_'",
        // The overview's warm start copies, figures of the deleted typing.
        "DELETE FROM settings WHERE substr(key, 1, 35) = 'overview_startup_snapshot_cache_v1_'",
        // Today's all-time bests of the older days.
        "DELETE FROM settings WHERE substr(key, 1, 26) = 'overview_today_history_v1_'",
        // The Training tab's start-up copies of its focus targets and watchlist.
        "DELETE FROM settings WHERE substr(key, 1, 32) = 'training_focus_startup_cache_v1_'",
        // The problem words kept for the next launch: the deleted typing's words.
        "DELETE FROM settings WHERE substr(key, 1, 22) = 'problem_words_kept_v1_'",
        "DELETE FROM settings WHERE substr(key, 1, 27) = 'problem_words_standings_v1_'",
        // The drill words' newest drills kept for the next launch.
        "DELETE FROM settings WHERE substr(key, 1, 21) = 'last_drilled_kept_v1_'",
        // The daily and the whole history's peak speeds kept for the next launch.
        "DELETE FROM settings WHERE substr(key, 1, 20) = 'daily_peaks_kept_v1_'",
        "DELETE FROM settings WHERE substr(key, 1, 27) = 'whole_history_peak_kept_v1_'",
        // The days' speeds the key diagnosis kept.
        "DELETE FROM settings WHERE substr(key, 1, 27) = 'daily_weighted_wpm_kept_v1_'",
        // The overview's closed days of word accuracy.
        "DELETE FROM settings WHERE substr(key, 1, 26) = 'day_word_accuracy_kept_v1_'",
        // The training window's closed days: the deleted typing's words.
        "DELETE FROM settings WHERE substr(key, 1, 26) = 'day_window_counts_kept_v1_'",
        // The mistype evidence kept for the next launch: words of the deleted typing.
        "DELETE FROM settings WHERE substr(key, 1, 25) = 'mistype_evidence_kept_v1_'",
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
    // The trigger-kept summaries: their triggers stand aside for the deletes
    // (a fill bound no id is above); they are emptied with them and, with no
    // word left to fill, are ready.
    struct Summary {
        const char* fillTable;
        std::vector<const char*> tables;
        const char* readyKey;
    };
    const std::vector<Summary> summaries = {
        {"word_event_summary_fill", {"word_event_source_counts", "word_event_hourly_words"},
         word_event_summaries::kReadyKey},
        {"drill_word_summary_fill", {"drill_word_summaries"}, drill_word_summaries::kReadyKey},
        {"overview_word_fill",
         {"overview_words", "overview_word_grades", "overview_app_quarters", "overview_burst_app_quarters",
          "overview_burst_words"},
         overview_words::kReadyKey},
        {"correction_time_fill", {"correction_time_hours", "correction_time_corrected_words"},
         correction_time_summaries::kReadyKey},
        {"word_corrected_count_fill", {"word_corrected_counts"}, word_corrected_counts::kReadyKey},
    };
    std::vector<const Summary*> present;
    for (const auto& summary : summaries) {
        if (!connection.tableExists(summary.fillTable)) continue;
        present.push_back(&summary);
        connection.run(std::string("UPDATE ") + summary.fillTable + " SET filled_through_id = 0, fill_ceiling_id = ?",
                       std::numeric_limits<std::int64_t>::max());
    }
    for (const char* statement : kStatements) connection.run(statement);
    overview_projection_revision::raise(connection);
    for (const Summary* summary : present) {
        for (const char* table : summary->tables) connection.run(std::string("DELETE FROM ") + table);
        connection.run(std::string("UPDATE ") + summary->fillTable + " SET filled_through_id = 0, fill_ceiling_id = 0");
        saveSettingValue(connection, summary->readyKey, "1");
    }
}

}  // namespace tarnwick::reset_statistics
