// v24 to v36: drill attribution, the first insights table, the purge of the
// application's own words, problem-word indexes, and the learner-model schema.
#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"

namespace tarnwick::migration_bodies {

using namespace migration_support;

void v24_attributionEngine(Connection& db) {
    db.execute(R"sql(
CREATE TABLE drill_baselines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    drill_session_id INTEGER NOT NULL REFERENCES drill_sessions(id) ON DELETE CASCADE,
    pattern TEXT NOT NULL,
    pattern_type TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    baseline_value DOUBLE NOT NULL,
    baseline_total_count INTEGER NOT NULL,
    created_at DOUBLE NOT NULL
);
CREATE INDEX idx_drill_baselines_pattern ON drill_baselines(pattern, pattern_type, input_source_id);
CREATE TABLE drill_attributions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    drill_session_id INTEGER NOT NULL REFERENCES drill_sessions(id) ON DELETE CASCADE,
    drill_baseline_id INTEGER NOT NULL REFERENCES drill_baselines(id) ON DELETE CASCADE,
    pattern TEXT NOT NULL,
    pattern_type TEXT NOT NULL,
    baseline_value DOUBLE NOT NULL,
    current_value DOUBLE NOT NULL,
    improvement_pct DOUBLE NOT NULL,
    occurrences_counted INTEGER NOT NULL,
    computed_at DOUBLE NOT NULL,
    status TEXT NOT NULL
);
CREATE INDEX idx_drill_attributions_pattern ON drill_attributions(pattern, pattern_type, status);
)sql");
}

void v25_insights(Connection& db) {
    db.execute(R"sql(
CREATE TABLE insights (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    category TEXT NOT NULL,
    key TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    relevance_score DOUBLE NOT NULL DEFAULT 0,
    data_json TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    expires_at INTEGER,
    tier INTEGER NOT NULL DEFAULT 1,
    UNIQUE (category, key)
);
)sql");
    if (!db.tableExists("word_events")) return;
    if (hasIndexOnColumns(db, "word_events", {"timestamp"})) return;
    db.execute(R"sql(CREATE INDEX idx_word_events_timestamp ON word_events(timestamp))sql");
}

void v26_word_events_source_ts_index(Connection& db) {
    if (!db.tableExists("word_events")) return;
    if (hasIndexOnColumns(db, "word_events", {"input_source_id", "timestamp"})) return;
    db.execute(R"sql(CREATE INDEX idx_word_events_source_ts ON word_events(input_source_id, timestamp))sql");
}

void v27_purge_internal_capture_word_events(Connection& db) {
    // Foreign keys are not enforced while a migration runs: dependents go first.
    db.run(R"sql(DELETE FROM keystroke_replay
WHERE word_event_id IN (SELECT id FROM word_events WHERE app_bundle_id = ?1))sql",
           kAppBundleId);
    db.run(R"sql(DELETE FROM error_patterns
WHERE word_event_id IN (SELECT id FROM word_events WHERE app_bundle_id = ?1))sql",
           kAppBundleId);
    db.run(R"sql(DELETE FROM word_events WHERE app_bundle_id = ?1)sql", kAppBundleId);
}

void v28_problem_word_query_indexes(Connection& db) {
    if (!db.tableExists("word_events")) return;
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_word_events_problem_word_recent
    ON word_events(final_word, input_source_id, timestamp DESC);
CREATE INDEX IF NOT EXISTS idx_word_events_problem_word_mistype
    ON word_events(final_word, was_corrected, first_attempt);
)sql");
}

void v29_drop_insight_tier_column(Connection& db) {
    if (!db.tableExists("insights")) return;
    db.execute(R"sql(ALTER TABLE insights DROP COLUMN tier)sql");
}

void v30_learned_words_removed_at(Connection& db) {
    db.execute(R"sql(ALTER TABLE learned_words ADD COLUMN removed_at INTEGER)sql");
}

void v31_drill_sessions_type_targets_index(Connection& db) {
    db.execute(
        R"sql(CREATE INDEX IF NOT EXISTS drill_sessions_on_type_targets ON drill_sessions(drill_type, targets))sql");
}

void v32_key_mastery_columns(Connection& db) {
    db.execute(R"sql(
ALTER TABLE key_stats_v2 ADD COLUMN mastery_score DOUBLE DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN ema_flight_ms DOUBLE;
ALTER TABLE key_stats_v2 ADD COLUMN recent_mastery DOUBLE DEFAULT 0;
ALTER TABLE key_stats_v2 ADD COLUMN last_mastery_compute INTEGER;
)sql");
}

void v33_bigram_mastery_columns(Connection& db) {
    db.execute(R"sql(
ALTER TABLE letter_transitions ADD COLUMN sum_flight_ms DOUBLE DEFAULT 0;
ALTER TABLE letter_transitions ADD COLUMN sum_squared_flight_ms DOUBLE DEFAULT 0;
ALTER TABLE letter_transitions ADD COLUMN flight_count INTEGER DEFAULT 0;
ALTER TABLE letter_transitions ADD COLUMN mastery_score DOUBLE DEFAULT 0;
ALTER TABLE letter_transitions ADD COLUMN ema_flight_ms DOUBLE;
ALTER TABLE letter_transitions ADD COLUMN recent_mastery DOUBLE DEFAULT 0;
ALTER TABLE letter_transitions ADD COLUMN last_mastery_compute INTEGER;
CREATE TABLE letter_transitions_daily (
    date TEXT NOT NULL,
    from_char TEXT NOT NULL,
    to_char TEXT NOT NULL,
    input_source_id TEXT NOT NULL DEFAULT '',
    error_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    sum_flight_ms DOUBLE DEFAULT 0,
    sum_squared_flight_ms DOUBLE DEFAULT 0,
    flight_count INTEGER DEFAULT 0,
    PRIMARY KEY (date, from_char, to_char, input_source_id)
);
CREATE INDEX idx_letter_transitions_daily_date ON letter_transitions_daily(input_source_id, date);
)sql");
}

void v34_typing_intelligence_slice1(Connection& db) {
    db.execute(R"sql(
CREATE TABLE user_word_mastery (
    word TEXT PRIMARY KEY NOT NULL,
    total_observations INTEGER NOT NULL DEFAULT 0,
    total_correct INTEGER NOT NULL DEFAULT 0,
    passive_observation_count INTEGER NOT NULL DEFAULT 0,
    sum_duration_ms DOUBLE NOT NULL DEFAULT 0,
    sum_char_count INTEGER NOT NULL DEFAULT 0,
    ema_char_flight_ms DOUBLE,
    mastery_score DOUBLE,
    recent_mastery DOUBLE,
    frequency_weight_norm DOUBLE,
    transfer_gap_value DOUBLE NOT NULL DEFAULT 0,
    spacing_interval_index INTEGER NOT NULL DEFAULT 0,
    next_spacing_due_ms INTEGER,
    first_observed_ms INTEGER NOT NULL DEFAULT 0,
    last_observation_ms INTEGER NOT NULL DEFAULT 0,
    last_mastery_compute_ms INTEGER
);
CREATE INDEX idx_user_word_mastery_next_spacing_due ON user_word_mastery(next_spacing_due_ms);
CREATE TABLE user_word_mastery_daily (
    date TEXT NOT NULL,
    word TEXT NOT NULL,
    sum_duration_ms DOUBLE NOT NULL DEFAULT 0,
    sum_char_count INTEGER NOT NULL DEFAULT 0,
    correct_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (date, word)
);
CREATE INDEX idx_user_word_mastery_daily_date ON user_word_mastery_daily(date);
CREATE TABLE transfer_tests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    target TEXT NOT NULL,
    target_type TEXT NOT NULL CHECK (target_type IN ('word', 'key', 'bigram', 'trigram')),
    scheduled_at_ms INTEGER NOT NULL,
    window_ms INTEGER NOT NULL,
    drill_session_id TEXT,
    pre_mastery DOUBLE,
    in_drill_mastery DOUBLE,
    pre_observation_count INTEGER NOT NULL DEFAULT 0,
    post_mastery DOUBLE,
    post_observation_count INTEGER,
    status TEXT NOT NULL CHECK (status IN ('scheduled', 'resolved_pass', 'resolved_fail', 'expired')),
    resolved_at_ms INTEGER
);
CREATE UNIQUE INDEX idx_transfer_tests_active ON transfer_tests(target, target_type) WHERE status = 'scheduled';
CREATE TABLE curriculum_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    created_at_ms INTEGER NOT NULL,
    completed_at_ms INTEGER,
    step_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE curriculum_steps (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id INTEGER NOT NULL REFERENCES curriculum_sessions(id) ON DELETE CASCADE,
    ordinal INTEGER NOT NULL,
    target TEXT NOT NULL,
    target_type TEXT NOT NULL CHECK (target_type IN ('word', 'key', 'bigram', 'trigram')),
    drill_type TEXT NOT NULL,
    rationale TEXT NOT NULL,
    severity_snapshot DOUBLE NOT NULL DEFAULT 0,
    projected_lift_wpm DOUBLE NOT NULL DEFAULT 0,
    plan_item_rationale_json TEXT,
    expected_transfer_window_ms INTEGER NOT NULL DEFAULT 0,
    created_at_ms INTEGER NOT NULL,
    outcome TEXT,
    completed_at_ms INTEGER
);
CREATE INDEX idx_curriculum_steps_session_ordinal ON curriculum_steps(session_id, ordinal);
)sql");
}

void v35_drill_rotation_cooldown(Connection& db) {
    db.execute(R"sql(
ALTER TABLE user_word_mastery ADD COLUMN graduated_at_ms INTEGER;
ALTER TABLE user_word_mastery ADD COLUMN drill_attempt_count INTEGER NOT NULL DEFAULT 0;
)sql");
}

void v36_coaching_pipeline(Connection& db) {
    db.execute(R"sql(
CREATE TABLE insight_observations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id INTEGER NOT NULL,
    timestamp INTEGER NOT NULL,
    drill_type TEXT NOT NULL,
    insight_type TEXT NOT NULL,
    attribution_target TEXT,
    facts_json TEXT NOT NULL,
    signal DOUBLE NOT NULL,
    confidence DOUBLE NOT NULL,
    novelty DOUBLE NOT NULL,
    actionability DOUBLE NOT NULL,
    drill_type_affinity_json TEXT NOT NULL,
    detector_weight_at_render DOUBLE NOT NULL,
    final_rank_score DOUBLE NOT NULL,
    ranker_rationale_json TEXT NOT NULL,
    rendered_headline TEXT NOT NULL,
    rendered_subline TEXT NOT NULL,
    rendered_insight TEXT NOT NULL,
    rendered_secondary TEXT,
    primary_or_secondary TEXT NOT NULL
);
CREATE INDEX idx_insight_observations_type_ts ON insight_observations(insight_type, timestamp);
CREATE INDEX idx_insight_observations_ts ON insight_observations(timestamp);
)sql");
}

}  // namespace tarnwick::migration_bodies
