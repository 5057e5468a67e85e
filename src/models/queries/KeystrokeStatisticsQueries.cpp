#include "models/queries/KeystrokeStatisticsQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::keystroke_statistics_queries {

void stampTrigramsAggregated(Connection& db, std::int64_t wordEventId, std::int64_t atMs) {
    db.run("UPDATE word_events SET trigram_aggregated_at_ms = ? WHERE id = ?", atMs, wordEventId);
}

void addDailyKeystrokes(Connection& db, const std::string& date, const std::string& inputSourceId,
                        const KeystrokeCounts& counts) {
    db.run(
        "UPDATE daily_stats SET total_keystrokes = COALESCE(total_keystrokes, 0) + ?, "
        "correction_keystrokes = COALESCE(correction_keystrokes, 0) + ?, "
        "backspace_count = COALESCE(backspace_count, 0) + ? "
        "WHERE date = ? AND input_source_id = ?",
        counts.total, counts.corrections, counts.backspaces, date, inputSourceId);
}

bool wordEventMisspelled(Connection& db, std::int64_t wordEventId) {
    return db.fetchOne<bool>("SELECT was_misspelled = 1 FROM word_events WHERE id = ?", wordEventId).value_or(false);
}

void addCorrectKeyPress(Connection& db, const CorrectPress& press, std::int64_t atMs) {
    db.run(
        "UPDATE key_stats_v2 SET "
        "correct_presses = MIN(total_presses, MAX(0, correct_presses + 1)), "
        "confidence_score = CASE WHEN total_presses > 0 "
        "THEN CAST(MIN(total_presses, MAX(0, correct_presses + 1)) AS REAL) / total_presses ELSE 0.0 END, "
        "last_updated = ? "
        "WHERE key_char = ? AND keycode = ? AND input_source_id = ? AND modifier_flags = ? "
        "AND total_presses > 0",
        atMs, press.keyChar, press.keycode, press.inputSourceId, press.modifierFlags);
}

void addCorrectDailyKeyPress(Connection& db, const std::string& date, const CorrectPress& press) {
    db.run(
        "INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, "
        "correct_presses) VALUES (?, ?, ?, ?, 1, 1) "
        "ON CONFLICT DO UPDATE SET correct_presses = MIN(total_presses, MAX(0, correct_presses + 1))",
        date, press.keycode, press.inputSourceId, press.keyChar);
}

}  // namespace tarnwick::keystroke_statistics_queries
