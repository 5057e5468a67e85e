// v38 to v57: the insight platform, the overview projection read model, read
// indexes, stage classification, bottleneck focus, error kinds and the table
// of migration time stamps.
#include <string>

#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"

namespace tarnwick::migration_bodies {

using namespace migration_support;

void v38_drop_insights_table(Connection& db) { db.execute(R"sql(DROP TABLE IF EXISTS insights)sql"); }

void v39_drill_target_metadata(Connection& db) {
    db.execute(R"sql(
ALTER TABLE drill_sessions ADD COLUMN target_kind TEXT;
ALTER TABLE drill_sessions ADD COLUMN target_payload TEXT;
)sql");
}

// The problem-word key is final_word without ASCII apostrophes and right single
// quotation marks, lower-cased.
void v40_problem_word_key_indexes(Connection& db) {
    if (!db.tableExists("word_events")) return;
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_word_events_problem_key_source_ts
    ON word_events(LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')), input_source_id, timestamp DESC)
    WHERE app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND LENGTH(final_word) <= 25;
CREATE INDEX IF NOT EXISTS idx_word_events_problem_key_corrected_first
    ON word_events(LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')), was_corrected, first_attempt)
    WHERE app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND LENGTH(final_word) <= 25;
)sql");
}

void v40_insight_unlock_platform(Connection& db) {
    db.execute(R"sql(
CREATE TABLE insight_unlocks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    insight_id TEXT NOT NULL,
    target_key TEXT NOT NULL DEFAULT '',
    input_source_id TEXT NOT NULL,
    state TEXT NOT NULL,
    score DOUBLE NOT NULL DEFAULT 0,
    confidence DOUBLE NOT NULL DEFAULT 0,
    novelty DOUBLE NOT NULL DEFAULT 1.0,
    unlocked_at_ms INTEGER NULL,
    cooldown_until_ms INTEGER NULL,
    last_evaluated_ms INTEGER NOT NULL,
    last_shown_at_ms INTEGER NULL,
    times_shown INTEGER NOT NULL DEFAULT 0,
    copy_variant_seed TEXT NULL,
    evidence_json TEXT NOT NULL DEFAULT '{}',
    definition_version INTEGER NOT NULL,
    UNIQUE (insight_id, target_key, input_source_id)
);
CREATE INDEX idx_unlocks_input_state_score ON insight_unlocks(input_source_id, state, score);
CREATE INDEX idx_unlocks_cooldown ON insight_unlocks(input_source_id, cooldown_until_ms);
CREATE TABLE insight_cards_materialized (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    card_id TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    rank INTEGER NOT NULL,
    insight_unlock_id INTEGER NULL REFERENCES insight_unlocks(id) ON DELETE SET NULL,
    icon TEXT NOT NULL,
    title TEXT NOT NULL,
    headline TEXT NOT NULL,
    subline TEXT NOT NULL,
    message TEXT NOT NULL,
    evidence_json TEXT NOT NULL DEFAULT '{}',
    generated_at_ms INTEGER NOT NULL,
    valid_until_ms INTEGER NULL,
    version INTEGER NOT NULL,
    UNIQUE (card_id, input_source_id)
);
CREATE INDEX idx_cards_input_rank ON insight_cards_materialized(input_source_id, rank);
CREATE INDEX idx_cards_generated ON insight_cards_materialized(generated_at_ms);
CREATE TABLE insight_eval_state (
    input_source_id TEXT PRIMARY KEY NOT NULL,
    last_eval_ms INTEGER NOT NULL DEFAULT 0,
    last_seen_word_events INTEGER NOT NULL DEFAULT 0,
    last_seen_typing_bursts INTEGER NOT NULL DEFAULT 0,
    last_seen_daily_stats INTEGER NOT NULL DEFAULT 0,
    last_success_ms INTEGER NULL,
    last_error TEXT NULL,
    updated_at_ms INTEGER NOT NULL
);
CREATE TABLE insight_app_daily (
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    app_bundle_id TEXT NOT NULL,
    total_words INTEGER NOT NULL,
    correct_words INTEGER NOT NULL,
    sum_duration_ms INTEGER NOT NULL,
    PRIMARY KEY (date, input_source_id, app_bundle_id)
);
CREATE TABLE insight_word_length_daily (
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    length_bucket TEXT NOT NULL,
    total_words INTEGER NOT NULL,
    correct_words INTEGER NOT NULL,
    sum_duration_ms INTEGER NOT NULL,
    PRIMARY KEY (date, input_source_id, length_bucket)
);
CREATE TABLE insight_pb_metrics (
    metric_key TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    value DOUBLE NOT NULL,
    achieved_at_ms INTEGER NOT NULL,
    updated_at_ms INTEGER NOT NULL,
    PRIMARY KEY (metric_key, input_source_id)
);
CREATE INDEX idx_pb_metrics_input_source ON insight_pb_metrics(input_source_id);
)sql");
}

void v41_insight_pb_metrics_scope_fix(Connection& db) {
    if (!db.tableExists("insight_pb_metrics")) return;
    db.execute(R"sql(
CREATE TABLE insight_pb_metrics_v2 (
    metric_key TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    value DOUBLE NOT NULL,
    achieved_at_ms INTEGER NOT NULL,
    updated_at_ms INTEGER NOT NULL,
    PRIMARY KEY (metric_key, input_source_id)
);
INSERT INTO insight_pb_metrics_v2 (metric_key, input_source_id, value, achieved_at_ms, updated_at_ms)
SELECT metric_key, input_source_id, value, achieved_at_ms, updated_at_ms FROM insight_pb_metrics;
DROP TABLE insight_pb_metrics;
ALTER TABLE insight_pb_metrics_v2 RENAME TO insight_pb_metrics;
CREATE INDEX idx_pb_metrics_input_source ON insight_pb_metrics(input_source_id);
)sql");
}

void v42_tab_load_regression_indexes(Connection& db) {
    if (db.tableExists("word_events")) {
        db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_word_events_problem_source_key_ts_desc
    ON word_events(input_source_id, LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')), timestamp DESC)
    WHERE app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND LENGTH(final_word) <= 25
)sql");
    }
    if (db.tableExists("key_stats_v2")) {
        db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_key_stats_v2_source_keycode_char ON key_stats_v2(input_source_id, keycode, key_char)
)sql");
    }
    if (db.tableExists("key_stats_daily")) {
        db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_key_stats_daily_source_date ON key_stats_daily(input_source_id, date)
)sql");
    }
    if (db.tableExists("letter_transitions")) {
        db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_letter_transitions_source_total ON letter_transitions(input_source_id, total_count)
)sql");
    }
}

namespace {
constexpr std::int64_t kReplayRetentionMs = 2'592'000'000;  // 30 days
}

void v43_replay_privacy_retention(Connection& db) {
    if (!db.tableExists("keystroke_replay") || !db.tableExists("word_events")) return;
    const std::int64_t now = nowMilliseconds();
    db.run(R"sql(
DELETE FROM keystroke_replay WHERE word_event_id IN (SELECT id FROM word_events WHERE timestamp < ?1))sql",
           now - kReplayRetentionMs);
    db.run(R"sql(INSERT OR REPLACE INTO settings (key, value) VALUES ('replay_retention_last_cleanup_ms', ?1))sql",
           std::to_string(now));
}

void v44_matched_language(Connection& db) {
    db.execute(R"sql(ALTER TABLE word_events ADD COLUMN matched_language TEXT NULL)sql");
}

void v45_overview_projection_read_model(Connection& db) {
    db.execute(R"sql(
CREATE TABLE IF NOT EXISTS overview_projection_meta (
    input_source_id TEXT PRIMARY KEY NOT NULL,
    schema_version INTEGER NOT NULL,
    projector_version INTEGER NOT NULL,
    last_word_event_id INTEGER NOT NULL DEFAULT 0,
    last_typing_burst_id INTEGER NOT NULL DEFAULT 0,
    last_daily_stat_date TEXT NULL,
    snapshot_updated_at_ms INTEGER NULL,
    invalidation_epoch INTEGER NOT NULL DEFAULT 0,
    checksum TEXT NULL,
    excluded_apps_checksum TEXT NOT NULL DEFAULT '',
    updated_at_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS overview_projection_day (
    input_source_id TEXT NOT NULL,
    date TEXT NOT NULL,
    total_words INTEGER NOT NULL DEFAULT 0,
    correct_words INTEGER NOT NULL DEFAULT 0,
    misspelled_words INTEGER NOT NULL DEFAULT 0,
    total_keystrokes INTEGER NOT NULL DEFAULT 0,
    correction_keystrokes INTEGER NOT NULL DEFAULT 0,
    backspace_count INTEGER NOT NULL DEFAULT 0,
    weighted_wpm_numerator DOUBLE NOT NULL DEFAULT 0,
    weighted_wpm_denominator DOUBLE NOT NULL DEFAULT 0,
    peak_burst_wpm DOUBLE NOT NULL DEFAULT 0,
    burst_count INTEGER NOT NULL DEFAULT 0,
    correction_delta_ms INTEGER NOT NULL DEFAULT 0,
    clean_typing_ms INTEGER NOT NULL DEFAULT 0,
    corrected_word_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (input_source_id, date)
);
CREATE TABLE IF NOT EXISTS overview_projection_app_day (
    input_source_id TEXT NOT NULL,
    date TEXT NOT NULL,
    app_bundle_id TEXT NOT NULL,
    word_count INTEGER NOT NULL DEFAULT 0,
    clean_word_count INTEGER NOT NULL DEFAULT 0,
    weighted_wpm_numerator DOUBLE NOT NULL DEFAULT 0,
    weighted_wpm_denominator DOUBLE NOT NULL DEFAULT 0,
    PRIMARY KEY (input_source_id, date, app_bundle_id)
);
CREATE TABLE IF NOT EXISTS overview_projection_snapshot (
    input_source_id TEXT PRIMARY KEY NOT NULL,
    snapshot_json TEXT NOT NULL,
    updated_at_ms INTEGER NOT NULL,
    snapshot_version INTEGER NOT NULL,
    checksum TEXT NULL
);
CREATE INDEX IF NOT EXISTS idx_overview_projection_day_source_date ON overview_projection_day(input_source_id, date);
CREATE INDEX IF NOT EXISTS idx_overview_projection_app_day_source_date
    ON overview_projection_app_day(input_source_id, date);
CREATE INDEX IF NOT EXISTS idx_overview_projection_snapshot_updated ON overview_projection_snapshot(updated_at_ms);
CREATE INDEX IF NOT EXISTS idx_word_events_source_app_ts ON word_events(input_source_id, app_bundle_id, timestamp);
CREATE INDEX IF NOT EXISTS idx_typing_bursts_source_start_end ON typing_bursts(input_source_id, start_ts, end_ts);
)sql");
}

void v46_typing_bursts_source_date_index(Connection& db) {
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_typing_bursts_source_date_start_end
    ON typing_bursts(input_source_id, date, start_ts, end_ts)
)sql");
}

void v47_stage_classification(Connection& db) {
    db.execute(R"sql(
CREATE TABLE stage_snapshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    classifier_version INTEGER NOT NULL,
    computed_at INTEGER NOT NULL,
    stage INTEGER NULL,
    regime TEXT NOT NULL,
    state TEXT NOT NULL,
    confidence DOUBLE NOT NULL,
    dial_avg_wpm_met INTEGER NOT NULL,
    dial_avg_wpm_value DOUBLE NOT NULL,
    dial_accuracy_met INTEGER NOT NULL,
    dial_accuracy_value DOUBLE NOT NULL,
    dial_rhythm_met INTEGER NOT NULL,
    dial_rhythm_value DOUBLE NOT NULL,
    dial_window_met INTEGER NOT NULL,
    dial_window_days INTEGER NOT NULL,
    dial_window_sessions INTEGER NOT NULL,
    dial_crater_met INTEGER NOT NULL,
    dial_crater_min_wpm DOUBLE NOT NULL,
    input_fingerprint TEXT NOT NULL
);
CREATE INDEX idx_stage_snapshots_computed_at ON stage_snapshots(computed_at DESC);
CREATE INDEX idx_stage_snapshots_version_fingerprint ON stage_snapshots(classifier_version, input_fingerprint);
CREATE TABLE current_stage (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    snapshot_id INTEGER NOT NULL REFERENCES stage_snapshots(id),
    updated_at INTEGER NOT NULL
);
CREATE TABLE classifier_version_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    last_migrated_version INTEGER NOT NULL,
    last_migration_at INTEGER NOT NULL
);
)sql");
}

void v48_insight_share_events(Connection& db) {
    db.execute(R"sql(
CREATE TABLE insight_share_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    insight_id TEXT NOT NULL,
    method TEXT NOT NULL,
    shared_at_ms INTEGER NOT NULL
);
)sql");
}

void v49_focus_session_rollover_ratio(Connection& db) {
    db.execute(R"sql(ALTER TABLE focus_sessions ADD COLUMN rollover_ratio DOUBLE)sql");
}

void v50_focus_session_concentration_cap(Connection& db) {
    db.execute(R"sql(ALTER TABLE focus_sessions ADD COLUMN minutes_to_accuracy_drop DOUBLE)sql");
}

void v51_word_events_typing_domain(Connection& db) {
    db.execute(R"sql(ALTER TABLE word_events ADD COLUMN typing_domain TEXT)sql");
}

void v52_drill_attribution_celebrated_at(Connection& db) {
    db.execute(R"sql(ALTER TABLE drill_attributions ADD COLUMN celebrated_at INTEGER)sql");
}

void v53_focus_session_cognitive_signals(Connection& db) {
    db.execute(R"sql(
ALTER TABLE focus_sessions ADD COLUMN inter_word_pause_ratio DOUBLE;
ALTER TABLE focus_sessions ADD COLUMN median_inter_word_pause_ms DOUBLE;
ALTER TABLE focus_sessions ADD COLUMN cognitive_load_delta DOUBLE;
)sql");
}

void v54_bottleneck_focus(Connection& db) {
    db.execute(R"sql(
CREATE TABLE bottleneck_focus (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    target TEXT NOT NULL,
    target_type TEXT NOT NULL,
    impact_tier TEXT NOT NULL,
    regime TEXT NOT NULL,
    flagged_at_ms INTEGER NOT NULL,
    resolved_at_ms INTEGER NULL,
    transfer_test_id INTEGER NULL,
    status TEXT NOT NULL,
    consecutive_top_rank_count INTEGER NOT NULL DEFAULT 1,
    input_source_id TEXT NOT NULL DEFAULT '',
    baseline_ema_flight_ms DOUBLE NULL,
    CHECK (target_type IN ('key','bigram','trigram')),
    CHECK (status IN ('active','resolved','superseded'))
);
CREATE INDEX idx_bottleneck_focus_active ON bottleneck_focus(status) WHERE status = 'active';
CREATE INDEX idx_bottleneck_focus_source_flagged ON bottleneck_focus(input_source_id, flagged_at_ms);
)sql");
}

void v55_error_type_classification(Connection& db) {
    db.execute(R"sql(
ALTER TABLE word_events ADD COLUMN error_types TEXT;
ALTER TABLE daily_stats ADD COLUMN substitution_count INTEGER;
ALTER TABLE daily_stats ADD COLUMN transposition_count INTEGER;
ALTER TABLE daily_stats ADD COLUMN omission_count INTEGER;
ALTER TABLE daily_stats ADD COLUMN insertion_count INTEGER;
ALTER TABLE daily_stats ADD COLUMN anticipation_count INTEGER;
ALTER TABLE daily_stats ADD COLUMN doubled_key_count INTEGER;
)sql");
}

void v56_classification_source(Connection& db) {
    db.execute(
        R"sql(ALTER TABLE word_events ADD COLUMN classification_source TEXT NOT NULL DEFAULT 'legacy_detect')sql");
}

void v57_key_stat_per_error_type(Connection& db) {
    db.execute(R"sql(
ALTER TABLE key_stats_v2 ADD COLUMN substitution_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN transposition_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN omission_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN insertion_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN anticipation_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN doubled_key_count INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS schema_migration_timestamps (
    identifier TEXT PRIMARY KEY NOT NULL,
    applied_at_ms INTEGER NOT NULL
);
)sql");
    db.run(R"sql(
INSERT OR REPLACE INTO schema_migration_timestamps (identifier, applied_at_ms)
VALUES ('v57_key_stat_per_error_type', ?1))sql",
           nowMilliseconds());
}

}  // namespace tarnwick::migration_bodies
