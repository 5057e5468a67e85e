// v58 to v73: one-time repairs, covering indexes and the motor-pathology schema.
#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"

namespace tarnwick::migration_bodies {

using namespace migration_support;

namespace {
constexpr std::int64_t kStaleCurriculumSessionMs = 1'800'000;  // 30 minutes
}

void v58_curriculum_sessions_cleanup_stale_empty(Connection& db) {
    const std::int64_t cutoff = nowMilliseconds() - kStaleCurriculumSessionMs;
    db.run(R"sql(
UPDATE curriculum_sessions SET completed_at_ms = ?1
WHERE step_count = 0 AND completed_at_ms IS NULL AND created_at_ms < ?1)sql",
           cutoff);
}

// Pipeline rows stamped in seconds take the time of their nearest legacy twin;
// between two twins at the same distance, the one with the lower id.
void v59_repair_pipeline_word_event_timestamps(Connection& db) {
    db.execute(R"sql(
UPDATE word_events SET timestamp = twin.timestamp
FROM (
    SELECT pipeline_id, timestamp FROM (
        SELECT p.id AS pipeline_id, l.timestamp AS timestamp,
               ROW_NUMBER() OVER (PARTITION BY p.id ORDER BY ABS(l.id - p.id), l.id) AS position
        FROM word_events AS p
        JOIN word_events AS l
          ON l.final_word = p.final_word
         AND l.first_attempt = p.first_attempt
         AND l.was_corrected = p.was_corrected
         AND COALESCE(l.input_source_id, '') = COALESCE(p.input_source_id, '')
         AND COALESCE(l.app_bundle_id, '') = COALESCE(p.app_bundle_id, '')
        WHERE p.classification_source = 'pipeline_v1' AND p.timestamp < 1000000000000
          AND l.classification_source = 'legacy_detect' AND l.timestamp >= 1000000000000
    ) WHERE position = 1
) AS twin
WHERE word_events.id = twin.pipeline_id
)sql");
}

void v60_purge_single_char_word_mastery(Connection& db) {
    db.execute(R"sql(
DELETE FROM user_word_mastery
WHERE LENGTH(word) < 2 AND unicode(substr(word, 1, 1)) BETWEEN 0 AND 127;
DELETE FROM user_word_mastery_daily
WHERE LENGTH(word) < 2 AND unicode(substr(word, 1, 1)) BETWEEN 0 AND 127;
DELETE FROM transfer_tests
WHERE target_type = 'word' AND LENGTH(target) < 2 AND unicode(substr(target, 1, 1)) BETWEEN 0 AND 127;
DELETE FROM curriculum_steps
WHERE target_type = 'word' AND LENGTH(target) < 2 AND unicode(substr(target, 1, 1)) BETWEEN 0 AND 127
  AND completed_at_ms IS NULL;
)sql");
}

void v61_weekly_reports_source_key(Connection& db) {
    if (!db.tableExists("weekly_reports")) return;
    addColumnIfMissing(db, "weekly_reports", "input_source_id",
                       R"sql(ALTER TABLE weekly_reports ADD COLUMN input_source_id TEXT NOT NULL DEFAULT '')sql");
    db.execute(R"sql(
DELETE FROM weekly_reports WHERE id IN (
    SELECT id FROM (
        SELECT id, ROW_NUMBER() OVER (
            PARTITION BY week_start_date, input_source_id ORDER BY generated_at DESC, id DESC
        ) AS position
        FROM weekly_reports
    ) WHERE position > 1
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_weekly_reports_week_source ON weekly_reports(week_start_date, input_source_id);
)sql");
}

void v62_insights_startup_covering_indexes(Connection& db) {
    if (!db.tableExists("word_events")) return;
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_word_events_energy_map_cover
    ON word_events(input_source_id, timestamp, was_corrected, duration_ms, final_word)
)sql");
    if (!db.tableExists("typing_bursts")) return;
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_typing_bursts_insight_toprow_cover ON typing_bursts(input_source_id, date, wpm, char_count)
)sql");
}

void v63_keyboard_time_cost_covering_index(Connection& db) {
    if (!db.tableExists("word_events")) return;
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_word_events_keyboard_time_cost_cover
    ON word_events(input_source_id, timestamp, app_bundle_id, error_keys)
    WHERE error_keys IS NOT NULL AND error_keys <> '[]'
)sql");
}

void v64_pathology_class_on_letter_transitions(Connection& db) {
    db.execute(R"sql(
ALTER TABLE letter_transitions ADD COLUMN pathology_class TEXT NULL;
ALTER TABLE letter_transitions ADD COLUMN pathology_severity INTEGER NOT NULL DEFAULT 0;
)sql");
}

void v65_letter_trigrams_table(Connection& db) {
    db.execute(R"sql(
CREATE TABLE letter_trigrams (
    input_source_id TEXT NOT NULL,
    trigram TEXT NOT NULL,
    total_count INTEGER NOT NULL DEFAULT 0,
    error_count INTEGER NOT NULL DEFAULT 0,
    last_observation_ms INTEGER NOT NULL DEFAULT 0,
    pathology_class TEXT NULL,
    pathology_severity INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (input_source_id, trigram)
);
CREATE INDEX idx_letter_trigrams_error_rate ON letter_trigrams(input_source_id, error_count);
ALTER TABLE word_events ADD COLUMN trigram_aggregated_at_ms INTEGER NULL;
)sql");
}

void v68_pathology_mastery(Connection& db) {
    db.execute(R"sql(
CREATE TABLE pathology_mastery (
    input_source_id TEXT NOT NULL,
    pathology_class TEXT NOT NULL,
    severity_flags INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    error_count INTEGER NOT NULL DEFAULT 0,
    mastery_score REAL NOT NULL DEFAULT 0,
    recent_mastery REAL NOT NULL DEFAULT 0,
    avg_flight_ms REAL NOT NULL DEFAULT 0,
    distinct_bigrams INTEGER NOT NULL DEFAULT 0,
    last_aggregated_ms INTEGER NOT NULL DEFAULT 0,
    graduated_at_ms INTEGER NULL,
    PRIMARY KEY (input_source_id, pathology_class, severity_flags)
);
CREATE INDEX idx_pathology_mastery_for_lookup ON pathology_mastery(input_source_id, pathology_class);
)sql");
}

void v69_key_stat_modifier_flags(Connection& db) {
    db.execute(R"sql(
CREATE TABLE key_stats_v2_new (
    keycode INTEGER NOT NULL,
    input_source_id TEXT NOT NULL,
    key_char TEXT NOT NULL,
    modifier_flags INTEGER NOT NULL DEFAULT 0,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    confidence_score REAL NOT NULL DEFAULT 0,
    avg_press_duration_ms REAL NULL,
    last_updated INTEGER NULL,
    last_confidence_score REAL NULL,
    sum_squared_flight_ms REAL NOT NULL DEFAULT 0,
    sum_flight_ms REAL NOT NULL DEFAULT 0,
    flight_count INTEGER NOT NULL DEFAULT 0,
    mastery_score REAL NULL,
    ema_flight_ms REAL NULL,
    recent_mastery REAL NULL,
    last_mastery_compute INTEGER NULL,
    substitution_count INTEGER NOT NULL DEFAULT 0,
    transposition_count INTEGER NOT NULL DEFAULT 0,
    omission_count INTEGER NOT NULL DEFAULT 0,
    insertion_count INTEGER NOT NULL DEFAULT 0,
    anticipation_count INTEGER NOT NULL DEFAULT 0,
    doubled_key_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (keycode, input_source_id, key_char, modifier_flags)
);
INSERT INTO key_stats_v2_new (
    keycode, input_source_id, key_char, modifier_flags, total_presses, correct_presses, confidence_score,
    avg_press_duration_ms, last_updated, last_confidence_score, sum_squared_flight_ms, sum_flight_ms,
    flight_count, mastery_score, ema_flight_ms, recent_mastery, last_mastery_compute, substitution_count,
    transposition_count, omission_count, insertion_count, anticipation_count, doubled_key_count
)
SELECT
    keycode, input_source_id, key_char, 0, total_presses, correct_presses, confidence_score,
    avg_press_duration_ms, last_updated, last_confidence_score, sum_squared_flight_ms, sum_flight_ms,
    flight_count, mastery_score, ema_flight_ms, recent_mastery, last_mastery_compute, substitution_count,
    transposition_count, omission_count, insertion_count, anticipation_count, doubled_key_count
FROM key_stats_v2;
DROP TABLE key_stats_v2;
ALTER TABLE key_stats_v2_new RENAME TO key_stats_v2;
CREATE INDEX IF NOT EXISTS idx_key_stats_v2_keycode_source ON key_stats_v2(keycode, input_source_id);
CREATE INDEX IF NOT EXISTS idx_key_stats_v2_source_keycode_char ON key_stats_v2(input_source_id, keycode, key_char);
)sql");
}

void v70_key_stat_pathology(Connection& db) {
    db.execute(R"sql(
ALTER TABLE key_stats_v2 ADD COLUMN pathology_class TEXT NULL;
ALTER TABLE key_stats_v2 ADD COLUMN pathology_severity INTEGER NOT NULL DEFAULT 0;
)sql");
}

void v71_letter_transitions_motor_chip_indexes(Connection& db) {
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_letter_transitions_to_char ON letter_transitions(input_source_id, to_char);
CREATE INDEX IF NOT EXISTS idx_letter_transitions_from_char ON letter_transitions(input_source_id, from_char);
)sql");
}

void v72_layout_resolution_log(Connection& db) {
    db.execute(R"sql(
CREATE TABLE layout_resolution_log (
    input_source_id TEXT NOT NULL PRIMARY KEY,
    first_seen_ms INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL,
    occurrence_count INTEGER NOT NULL DEFAULT 1,
    resolved_at_ms INTEGER NULL,
    notes TEXT NULL
);
)sql");
}

void v73_classifier_versioning_coverage(Connection& db) {
    db.execute(R"sql(
ALTER TABLE letter_transitions ADD COLUMN classifier_version INTEGER NULL;
ALTER TABLE letter_transitions ADD COLUMN classifier_layout_family TEXT NULL;
CREATE TRIGGER trg_letter_transitions_classifier_completeness_insert
BEFORE INSERT ON letter_transitions
FOR EACH ROW
WHEN NEW.classifier_layout_family IS NOT NULL AND NEW.pathology_class IS NULL
BEGIN
    SELECT RAISE(ABORT, 'classifier_layout_family is set but pathology_class is NULL — partial classifier write forbidden');
END;
CREATE TRIGGER trg_letter_transitions_classifier_completeness_update
BEFORE UPDATE ON letter_transitions
FOR EACH ROW
WHEN NEW.classifier_layout_family IS NOT NULL AND NEW.pathology_class IS NULL
BEGIN
    SELECT RAISE(ABORT, 'classifier_layout_family is set but pathology_class is NULL — partial classifier write forbidden');
END;
CREATE TABLE motor_classifier_version_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    last_completed_version INTEGER NOT NULL,
    last_completed_ms INTEGER NOT NULL,
    snapshot_hash TEXT NOT NULL
);
CREATE VIEW letter_transitions_classification_coverage AS
SELECT
    input_source_id,
    classifier_layout_family,
    COUNT(*) AS n_total,
    SUM(CASE WHEN classifier_layout_family IS NOT NULL AND pathology_class IS NOT NULL
                  AND pathology_class NOT IN ('unclassified', 'alternation') THEN 1 ELSE 0 END) AS n_classified,
    SUM(CASE WHEN classifier_layout_family IS NULL AND pathology_class IS NULL THEN 1 ELSE 0 END) AS n_unmapped,
    SUM(CASE WHEN pathology_class = 'unclassified' THEN 1 ELSE 0 END) AS n_legacy,
    SUM(CASE WHEN pathology_class = 'alternation' THEN 1 ELSE 0 END) AS n_alternation,
    ROUND(100.0 * SUM(CASE WHEN (classifier_layout_family IS NULL AND pathology_class IS NULL)
                                OR pathology_class = 'unclassified' THEN 1 ELSE 0 END) / COUNT(*), 2) AS anomaly_pct
FROM letter_transitions
GROUP BY input_source_id, classifier_layout_family;
)sql");
}

}  // namespace tarnwick::migration_bodies
