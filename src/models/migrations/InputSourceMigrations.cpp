// v17 to v23: statistics per keyboard input source, with flight-time sums.
#include "models/DayKeySqlFunction.hpp"
#include "models/migrations/MigrationBodies.hpp"

namespace tarnwick::migration_bodies {

void v17_key_stats_v2(Connection& db) {
    db.execute(R"sql(
CREATE TABLE key_stats_v2 (
    keycode INTEGER NOT NULL,
    input_source_id TEXT NOT NULL,
    key_char TEXT NOT NULL,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    confidence_score REAL NOT NULL DEFAULT 0.0,
    avg_press_duration_ms REAL DEFAULT 0.0,
    last_updated INTEGER,
    last_confidence_score REAL,
    PRIMARY KEY (keycode, input_source_id, key_char)
);
CREATE INDEX idx_key_stats_v2_keycode_source ON key_stats_v2(keycode, input_source_id);
INSERT INTO key_stats_v2 (
    keycode, input_source_id, key_char, total_presses, correct_presses, confidence_score,
    avg_press_duration_ms, last_updated, last_confidence_score
)
SELECT
    grouped_keycode,
    grouped_source,
    grouped_char,
    total,
    MIN(raw_correct, total),
    CASE WHEN total > 0 THEN CAST(MIN(raw_correct, total) AS REAL) / total ELSE 0.0 END,
    CASE WHEN total > 0 THEN weighted_duration / total ELSE 0.0 END,
    max_last_updated,
    max_last_confidence_score
FROM (
    SELECT
        COALESCE(keycode, -1) AS grouped_keycode,
        CASE WHEN input_source_id IS NULL OR input_source_id = '' THEN 'unknown' ELSE input_source_id END
            AS grouped_source,
        key_char AS grouped_char,
        SUM(MAX(total_presses, 0)) AS total,
        SUM(MAX(correct_presses, 0)) AS raw_correct,
        SUM(COALESCE(avg_press_duration_ms, 0.0) * MAX(total_presses, 0)) AS weighted_duration,
        MAX(last_updated) AS max_last_updated,
        MAX(last_confidence_score) AS max_last_confidence_score
    FROM key_stats
    GROUP BY grouped_keycode, grouped_source, grouped_char
);
)sql");
}

void v18_learned_words_last_seen_date(Connection& db) {
    db.execute(R"sql(
ALTER TABLE learned_words ADD COLUMN last_seen_date TEXT;
UPDATE learned_words SET last_seen_date = first_seen_date WHERE last_seen_date IS NULL;
)sql");
}

void v19_flightTimeStats(Connection& db) {
    db.execute(R"sql(
ALTER TABLE key_stats_v2 ADD COLUMN sum_squared_flight_ms DOUBLE DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN sum_flight_ms DOUBLE DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN flight_count INTEGER DEFAULT 0;
CREATE TABLE key_stats_daily_new (
    date TEXT NOT NULL,
    keycode INTEGER NOT NULL,
    input_source_id TEXT,
    key_char TEXT NOT NULL DEFAULT '',
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    sum_squared_flight_ms DOUBLE DEFAULT 0,
    sum_flight_ms DOUBLE DEFAULT 0,
    flight_count INTEGER DEFAULT 0,
    PRIMARY KEY (date, keycode, input_source_id, key_char)
);
INSERT INTO key_stats_daily_new (date, keycode, input_source_id, key_char, total_presses, correct_presses)
SELECT date, keycode, input_source_id, '', total_presses, correct_presses FROM key_stats_daily;
DROP TABLE key_stats_daily;
ALTER TABLE key_stats_daily_new RENAME TO key_stats_daily;
DROP INDEX IF EXISTS idx_key_stats_daily_keycode_date;
)sql");
}

void v20_query_indexes(Connection& db) {
    db.execute(R"sql(
CREATE INDEX idx_word_events_final_word_timestamp_desc ON word_events(final_word, timestamp DESC);
CREATE INDEX idx_word_events_corrected_final_first ON word_events(was_corrected, final_word, first_attempt);
CREATE INDEX idx_key_stats_daily_keycode_date_desc ON key_stats_daily(keycode, date DESC);
)sql");
}

void v21_inputSourceAnalysisTables(Connection& db) {
    db.execute(R"sql(
CREATE TABLE letter_transitions_new (
    from_char TEXT NOT NULL,
    to_char TEXT NOT NULL,
    input_source_id TEXT NOT NULL DEFAULT 'unknown',
    error_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    error_rate REAL NOT NULL DEFAULT 0.0,
    last_error_rate REAL,
    last_updated INTEGER,
    PRIMARY KEY (from_char, to_char, input_source_id)
);
INSERT INTO letter_transitions_new (
    from_char, to_char, input_source_id, error_count, total_count, error_rate, last_error_rate, last_updated
)
SELECT from_char, to_char, 'unknown', error_count, total_count, error_rate, last_error_rate, last_updated
FROM letter_transitions;
DROP TABLE letter_transitions;
ALTER TABLE letter_transitions_new RENAME TO letter_transitions;
CREATE TABLE finger_stats_new (
    finger_id INTEGER NOT NULL,
    input_source_id TEXT NOT NULL DEFAULT 'unknown',
    finger_name TEXT NOT NULL,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL NOT NULL DEFAULT 0.0,
    avg_speed_ms REAL DEFAULT 0.0,
    weakest_key TEXT,
    PRIMARY KEY (finger_id, input_source_id)
);
INSERT INTO finger_stats_new (
    finger_id, input_source_id, finger_name, total_presses, correct_presses, accuracy_pct, avg_speed_ms, weakest_key
)
SELECT finger_id, 'unknown', finger_name, total_presses, correct_presses, accuracy_pct, avg_speed_ms, weakest_key
FROM finger_stats;
DROP TABLE finger_stats;
ALTER TABLE finger_stats_new RENAME TO finger_stats;
ALTER TABLE error_patterns ADD COLUMN input_source_id TEXT;
)sql");
}

void v22_resetKeyStatsForCorrectCounting(Connection&) {
    // Shipped empty; recorded as applied and nothing else.
}

void v23_inputSourceOnDailyStatsBursts(Connection& db) {
    registerDayKeySqlFunction(db);
    // The dominant source of a day or burst: the one most word events carry;
    // between equal counts the smaller source text, so the answer is stable.
    db.execute(R"sql(
CREATE TABLE daily_stats_new (
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL DEFAULT '',
    total_words INTEGER DEFAULT 0,
    correct_words INTEGER DEFAULT 0,
    accuracy_pct REAL DEFAULT 0.0,
    avg_wpm REAL,
    consistency_score REAL,
    longest_streak INTEGER DEFAULT 0,
    total_corrections INTEGER DEFAULT 0,
    current_streak INTEGER DEFAULT 0,
    total_keystrokes INTEGER DEFAULT 0,
    correction_keystrokes INTEGER DEFAULT 0,
    backspace_count INTEGER DEFAULT 0,
    misspelled_words INTEGER DEFAULT 0,
    PRIMARY KEY (date, input_source_id)
);
WITH source_days AS MATERIALIZED (
    SELECT tarnwick_day_key(timestamp / 1000) AS day, input_source_id, COUNT(*) AS event_count
    FROM word_events
    WHERE input_source_id IS NOT NULL AND input_source_id <> ''
    GROUP BY day, input_source_id
),
dominant AS MATERIALIZED (
    SELECT day, input_source_id FROM (
        SELECT day, input_source_id,
               ROW_NUMBER() OVER (PARTITION BY day ORDER BY event_count DESC, input_source_id) AS position
        FROM source_days
    ) WHERE position = 1
)
INSERT INTO daily_stats_new (
    date, input_source_id, total_words, correct_words, accuracy_pct, avg_wpm, consistency_score,
    longest_streak, total_corrections, current_streak, total_keystrokes, correction_keystrokes,
    backspace_count, misspelled_words
)
SELECT d.date, COALESCE(dominant.input_source_id, ''), d.total_words, d.correct_words, d.accuracy_pct,
       d.avg_wpm, d.consistency_score, d.longest_streak, d.total_corrections, d.current_streak,
       d.total_keystrokes, d.correction_keystrokes, d.backspace_count, d.misspelled_words
FROM daily_stats AS d LEFT JOIN dominant ON dominant.day = d.date;
DROP TABLE daily_stats;
ALTER TABLE daily_stats_new RENAME TO daily_stats;
ALTER TABLE typing_bursts ADD COLUMN input_source_id TEXT NOT NULL DEFAULT '';
UPDATE typing_bursts SET input_source_id = COALESCE((
    SELECT w.input_source_id FROM word_events AS w
    WHERE w.timestamp BETWEEN typing_bursts.start_ts AND typing_bursts.end_ts
      AND w.input_source_id IS NOT NULL AND w.input_source_id <> ''
    GROUP BY w.input_source_id
    ORDER BY COUNT(*) DESC, w.input_source_id
    LIMIT 1
), '');
DELETE FROM letter_transitions WHERE input_source_id = 'unknown';
DELETE FROM error_patterns WHERE input_source_id IS NULL;
)sql");
}

}  // namespace tarnwick::migration_bodies
