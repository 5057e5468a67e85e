-- A new database: the schema and the rows the migrations leave in an empty one.
-- Rendered from them by scripts/make-new-database-schema; do not edit.
-- :now_ms is the moment the database is made.

CREATE TABLE IF NOT EXISTS schema_migrations (identifier TEXT NOT NULL PRIMARY KEY);

CREATE TABLE IF NOT EXISTS word_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp INTEGER NOT NULL,
    app_bundle_id TEXT,
    first_attempt TEXT NOT NULL,
    final_word TEXT NOT NULL,
    was_corrected INTEGER NOT NULL DEFAULT 0,
    error_positions TEXT,
    error_keys TEXT,
    intended_keys TEXT,
    duration_ms INTEGER
, input_source_id TEXT, was_misspelled INTEGER DEFAULT 0, is_real_word INTEGER DEFAULT 0, matched_language TEXT NULL, typing_domain TEXT, error_types TEXT, classification_source TEXT NOT NULL DEFAULT 'legacy_detect', trigram_aggregated_at_ms INTEGER NULL, event_source TEXT, attempt_id TEXT, classified_at_ms INTEGER, classification_retry_count INTEGER NOT NULL DEFAULT 0, classification_quarantined_at_ms INTEGER NULL, classification_quarantined_app_version TEXT NULL);

CREATE TABLE IF NOT EXISTS key_stats (
    key_char TEXT PRIMARY KEY NOT NULL,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    confidence_score REAL NOT NULL DEFAULT 0.0,
    avg_press_duration_ms REAL DEFAULT 0.0,
    last_updated INTEGER
, last_confidence_score REAL, keycode INTEGER, input_source_id TEXT);

CREATE TABLE IF NOT EXISTS app_stats (
    app_bundle_id TEXT PRIMARY KEY NOT NULL,
    app_name TEXT,
    total_words INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL NOT NULL DEFAULT 0.0,
    avg_wpm REAL DEFAULT 0.0
);

CREATE TABLE IF NOT EXISTS excluded_apps (
    app_bundle_id TEXT PRIMARY KEY NOT NULL,
    app_name TEXT,
    excluded_at INTEGER
);

CREATE TABLE IF NOT EXISTS drill_words (
    word TEXT PRIMARY KEY NOT NULL,
    source TEXT NOT NULL DEFAULT 'mistyped',
    times_practiced INTEGER NOT NULL DEFAULT 0,
    current_accuracy_pct REAL DEFAULT 0.0,
    weight INTEGER NOT NULL DEFAULT 90,
    status TEXT NOT NULL DEFAULT 'new',
    target_transitions TEXT
);

CREATE TABLE IF NOT EXISTS keystroke_replay (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word_event_id INTEGER NOT NULL REFERENCES word_events(id) ON DELETE CASCADE,
    keystroke_sequence TEXT NOT NULL,
    hesitation_points TEXT
);

CREATE TABLE IF NOT EXISTS error_patterns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word_event_id INTEGER NOT NULL REFERENCES word_events(id) ON DELETE CASCADE,
    error_type TEXT NOT NULL,
    first_attempt TEXT NOT NULL,
    final_word TEXT NOT NULL
, input_source_id TEXT);

CREATE TABLE IF NOT EXISTS word_length_stats (
    length_bucket TEXT PRIMARY KEY NOT NULL,
    total_words INTEGER NOT NULL DEFAULT 0,
    avg_ms_per_char REAL DEFAULT 0.0,
    accuracy_pct REAL DEFAULT 0.0,
    last_updated INTEGER
);

CREATE TABLE IF NOT EXISTS goals (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    type TEXT NOT NULL,
    target_value REAL NOT NULL,
    current_value REAL NOT NULL DEFAULT 0.0,
    is_achieved INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    achieved_at INTEGER
);

CREATE TABLE IF NOT EXISTS weekly_reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    week_start_date TEXT NOT NULL,
    report_data TEXT NOT NULL,
    generated_at INTEGER NOT NULL
, input_source_id TEXT NOT NULL DEFAULT '');

CREATE TABLE IF NOT EXISTS focus_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    start_time INTEGER NOT NULL,
    end_time INTEGER,
    total_words INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL DEFAULT 0.0,
    avg_wpm REAL DEFAULT 0.0,
    consistency_score REAL DEFAULT 0.0
, rollover_ratio DOUBLE, minutes_to_accuracy_drop DOUBLE, inter_word_pause_ratio DOUBLE, median_inter_word_pause_ms DOUBLE, cognitive_load_delta DOUBLE);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);

CREATE INDEX idx_word_events_timestamp ON word_events(timestamp);

CREATE INDEX idx_word_events_app_bundle_id ON word_events(app_bundle_id);

CREATE INDEX idx_keystroke_replay_word_event_id ON keystroke_replay(word_event_id);

CREATE INDEX idx_error_patterns_word_event_id ON error_patterns(word_event_id);

CREATE INDEX idx_error_patterns_error_type ON error_patterns(error_type);

CREATE TABLE IF NOT EXISTS personal_bests (
    metric TEXT PRIMARY KEY NOT NULL,
    value REAL NOT NULL,
    achieved_at INTEGER
);

CREATE INDEX idx_word_events_was_corrected ON word_events(was_corrected);

CREATE TABLE IF NOT EXISTS excluded_domains (
    domain TEXT PRIMARY KEY NOT NULL,
    added_at INTEGER
);

CREATE TABLE IF NOT EXISTS typing_bursts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT NOT NULL,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    char_count INTEGER NOT NULL,
    wpm REAL NOT NULL
, input_source_id TEXT NOT NULL DEFAULT '');

CREATE INDEX idx_typing_bursts_date ON typing_bursts(date);

CREATE TABLE IF NOT EXISTS learned_words (
    word TEXT PRIMARY KEY NOT NULL,
    first_seen_date TEXT NOT NULL,
    occurrence_count INTEGER NOT NULL DEFAULT 0,
    distinct_days INTEGER NOT NULL DEFAULT 0,
    learned_at INTEGER,
    manually_added INTEGER NOT NULL DEFAULT 0
, last_seen_date TEXT, removed_at INTEGER);

CREATE TABLE IF NOT EXISTS drill_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp INTEGER NOT NULL,
    drill_type TEXT NOT NULL,
    targets TEXT NOT NULL,
    duration_ms INTEGER NOT NULL,
    total_words INTEGER NOT NULL,
    correct_words INTEGER NOT NULL,
    accuracy_pct REAL NOT NULL,
    wpm REAL NOT NULL,
    baseline_accuracy REAL NOT NULL,
    improvement_pct REAL NOT NULL,
    phase_transition_word INTEGER
, target_kind TEXT, target_payload TEXT, quality_verdict TEXT NULL, quality_reason TEXT NULL, drill_format TEXT NULL, completion_reason TEXT NULL);

CREATE INDEX idx_drill_sessions_type_timestamp ON drill_sessions(drill_type, timestamp);

CREATE TABLE IF NOT EXISTS "key_stats_daily" (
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

CREATE INDEX idx_word_events_final_word_timestamp_desc ON word_events(final_word, timestamp DESC);

CREATE INDEX idx_key_stats_daily_keycode_date_desc ON key_stats_daily(keycode, date DESC);

CREATE TABLE IF NOT EXISTS "letter_transitions" (
    from_char TEXT NOT NULL,
    to_char TEXT NOT NULL,
    input_source_id TEXT NOT NULL DEFAULT 'unknown',
    error_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    error_rate REAL NOT NULL DEFAULT 0.0,
    last_error_rate REAL,
    last_updated INTEGER, sum_flight_ms DOUBLE DEFAULT 0, sum_squared_flight_ms DOUBLE DEFAULT 0, flight_count INTEGER DEFAULT 0, mastery_score DOUBLE DEFAULT 0, ema_flight_ms DOUBLE, recent_mastery DOUBLE DEFAULT 0, last_mastery_compute INTEGER, pathology_class TEXT NULL, pathology_severity INTEGER NOT NULL DEFAULT 0, classifier_version INTEGER NULL, classifier_layout_family TEXT NULL,
    PRIMARY KEY (from_char, to_char, input_source_id)
);

CREATE TABLE IF NOT EXISTS "finger_stats" (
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

CREATE TABLE IF NOT EXISTS "daily_stats" (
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
    misspelled_words INTEGER DEFAULT 0, substitution_count INTEGER, transposition_count INTEGER, omission_count INTEGER, insertion_count INTEGER, anticipation_count INTEGER, doubled_key_count INTEGER,
    PRIMARY KEY (date, input_source_id)
);

CREATE TABLE IF NOT EXISTS drill_baselines (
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

CREATE TABLE IF NOT EXISTS drill_attributions (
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
, celebrated_at INTEGER);

CREATE INDEX idx_drill_attributions_pattern ON drill_attributions(pattern, pattern_type, status);

CREATE INDEX idx_word_events_source_ts ON word_events(input_source_id, timestamp);

CREATE INDEX idx_word_events_problem_word_recent
    ON word_events(final_word, input_source_id, timestamp DESC);

CREATE INDEX drill_sessions_on_type_targets ON drill_sessions(drill_type, targets);

CREATE TABLE IF NOT EXISTS letter_transitions_daily (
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

CREATE TABLE IF NOT EXISTS user_word_mastery (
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
, graduated_at_ms INTEGER, drill_attempt_count INTEGER NOT NULL DEFAULT 0);

CREATE INDEX idx_user_word_mastery_next_spacing_due ON user_word_mastery(next_spacing_due_ms);

CREATE TABLE IF NOT EXISTS user_word_mastery_daily (
    date TEXT NOT NULL,
    word TEXT NOT NULL,
    sum_duration_ms DOUBLE NOT NULL DEFAULT 0,
    sum_char_count INTEGER NOT NULL DEFAULT 0,
    correct_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (date, word)
);

CREATE INDEX idx_user_word_mastery_daily_date ON user_word_mastery_daily(date);

CREATE TABLE IF NOT EXISTS curriculum_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    created_at_ms INTEGER NOT NULL,
    completed_at_ms INTEGER,
    step_count INTEGER NOT NULL DEFAULT 0
, input_source_id TEXT NULL);

CREATE TABLE IF NOT EXISTS insight_observations (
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

CREATE INDEX idx_word_events_problem_key_source_ts
    ON word_events(LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')), input_source_id, timestamp DESC)
    WHERE app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND LENGTH(final_word) <= 25;

CREATE INDEX idx_word_events_problem_key_corrected_first
    ON word_events(LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')), was_corrected, first_attempt)
    WHERE app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND LENGTH(final_word) <= 25;

CREATE TABLE IF NOT EXISTS insight_unlocks (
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

CREATE TABLE IF NOT EXISTS insight_cards_materialized (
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

CREATE TABLE IF NOT EXISTS insight_eval_state (
    input_source_id TEXT PRIMARY KEY NOT NULL,
    last_eval_ms INTEGER NOT NULL DEFAULT 0,
    last_seen_word_events INTEGER NOT NULL DEFAULT 0,
    last_seen_typing_bursts INTEGER NOT NULL DEFAULT 0,
    last_seen_daily_stats INTEGER NOT NULL DEFAULT 0,
    last_success_ms INTEGER NULL,
    last_error TEXT NULL,
    updated_at_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS insight_app_daily (
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    app_bundle_id TEXT NOT NULL,
    total_words INTEGER NOT NULL,
    correct_words INTEGER NOT NULL,
    sum_duration_ms INTEGER NOT NULL,
    PRIMARY KEY (date, input_source_id, app_bundle_id)
);

CREATE TABLE IF NOT EXISTS insight_word_length_daily (
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    length_bucket TEXT NOT NULL,
    total_words INTEGER NOT NULL,
    correct_words INTEGER NOT NULL,
    sum_duration_ms INTEGER NOT NULL,
    PRIMARY KEY (date, input_source_id, length_bucket)
);

CREATE TABLE IF NOT EXISTS "insight_pb_metrics" (
    metric_key TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    value DOUBLE NOT NULL,
    achieved_at_ms INTEGER NOT NULL,
    updated_at_ms INTEGER NOT NULL,
    PRIMARY KEY (metric_key, input_source_id)
);

CREATE INDEX idx_pb_metrics_input_source ON insight_pb_metrics(input_source_id);

CREATE INDEX idx_word_events_problem_source_key_ts_desc
    ON word_events(input_source_id, LOWER(REPLACE(REPLACE(final_word, '''', ''), '’', '')), timestamp DESC)
    WHERE app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND LENGTH(final_word) <= 25
;

CREATE INDEX idx_key_stats_daily_source_date ON key_stats_daily(input_source_id, date)
;

CREATE INDEX idx_letter_transitions_source_total ON letter_transitions(input_source_id, total_count)
;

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

CREATE INDEX idx_overview_projection_day_source_date ON overview_projection_day(input_source_id, date);

CREATE INDEX idx_overview_projection_app_day_source_date
    ON overview_projection_app_day(input_source_id, date);

CREATE INDEX idx_overview_projection_snapshot_updated ON overview_projection_snapshot(updated_at_ms);

CREATE INDEX idx_word_events_source_app_ts ON word_events(input_source_id, app_bundle_id, timestamp);

CREATE INDEX idx_typing_bursts_source_start_end ON typing_bursts(input_source_id, start_ts, end_ts);

CREATE INDEX idx_typing_bursts_source_date_start_end
    ON typing_bursts(input_source_id, date, start_ts, end_ts)
;

CREATE TABLE IF NOT EXISTS stage_snapshots (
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

CREATE TABLE IF NOT EXISTS current_stage (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    snapshot_id INTEGER NOT NULL REFERENCES stage_snapshots(id),
    updated_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS classifier_version_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    last_migrated_version INTEGER NOT NULL,
    last_migration_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS insight_share_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    insight_id TEXT NOT NULL,
    method TEXT NOT NULL,
    shared_at_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS schema_migration_timestamps (
    identifier TEXT PRIMARY KEY NOT NULL,
    applied_at_ms INTEGER NOT NULL
);

CREATE UNIQUE INDEX idx_weekly_reports_week_source ON weekly_reports(week_start_date, input_source_id);

CREATE INDEX idx_word_events_energy_map_cover
    ON word_events(input_source_id, timestamp, was_corrected, duration_ms, final_word)
;

CREATE INDEX idx_typing_bursts_insight_toprow_cover ON typing_bursts(input_source_id, date, wpm, char_count)
;

CREATE TABLE IF NOT EXISTS letter_trigrams (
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

CREATE TABLE IF NOT EXISTS pathology_mastery (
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
    graduated_at_ms INTEGER NULL, error_rate_at_graduation_ms REAL NULL,
    PRIMARY KEY (input_source_id, pathology_class, severity_flags)
);

CREATE INDEX idx_pathology_mastery_for_lookup ON pathology_mastery(input_source_id, pathology_class);

CREATE TABLE IF NOT EXISTS "key_stats_v2" (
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
    doubled_key_count INTEGER NOT NULL DEFAULT 0, pathology_class TEXT NULL, pathology_severity INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (keycode, input_source_id, key_char, modifier_flags)
);

CREATE INDEX idx_key_stats_v2_keycode_source ON key_stats_v2(keycode, input_source_id);

CREATE INDEX idx_key_stats_v2_source_keycode_char ON key_stats_v2(input_source_id, keycode, key_char);

CREATE INDEX idx_letter_transitions_to_char ON letter_transitions(input_source_id, to_char);

CREATE INDEX idx_letter_transitions_from_char ON letter_transitions(input_source_id, from_char);

CREATE TABLE IF NOT EXISTS layout_resolution_log (
    input_source_id TEXT NOT NULL PRIMARY KEY,
    first_seen_ms INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL,
    occurrence_count INTEGER NOT NULL DEFAULT 1,
    resolved_at_ms INTEGER NULL,
    notes TEXT NULL
);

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

CREATE TABLE IF NOT EXISTS motor_classifier_version_state (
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

CREATE TABLE IF NOT EXISTS letter_transitions_pre_m35_snapshot(
  from_char TEXT,
  to_char TEXT,
  input_source_id TEXT,
  error_count INT,
  total_count INT,
  error_rate REAL,
  last_error_rate REAL,
  last_updated INT,
  sum_flight_ms REAL,
  sum_squared_flight_ms REAL,
  flight_count INT,
  mastery_score REAL,
  ema_flight_ms REAL,
  recent_mastery REAL,
  last_mastery_compute INT,
  pathology_class TEXT,
  pathology_severity INT,
  classifier_version INT,
  classifier_layout_family TEXT
);

CREATE TABLE IF NOT EXISTS letter_transitions_daily_pre_m35_snapshot(
  date TEXT,
  from_char TEXT,
  to_char TEXT,
  input_source_id TEXT,
  error_count INT,
  total_count INT,
  sum_flight_ms REAL,
  sum_squared_flight_ms REAL,
  flight_count INT
);

CREATE TABLE IF NOT EXISTS letter_trigrams_pre_m35_snapshot(
  input_source_id TEXT,
  trigram TEXT,
  total_count INT,
  error_count INT,
  last_observation_ms INT,
  pathology_class TEXT,
  pathology_severity INT
);

CREATE TABLE IF NOT EXISTS key_stats_v2_pre_m35_snapshot(
  keycode INT,
  input_source_id TEXT,
  key_char TEXT,
  modifier_flags INT,
  total_presses INT,
  correct_presses INT,
  confidence_score REAL,
  avg_press_duration_ms REAL,
  last_updated INT,
  last_confidence_score REAL,
  sum_squared_flight_ms REAL,
  sum_flight_ms REAL,
  flight_count INT,
  mastery_score REAL,
  ema_flight_ms REAL,
  recent_mastery REAL,
  last_mastery_compute INT,
  substitution_count INT,
  transposition_count INT,
  omission_count INT,
  insertion_count INT,
  anticipation_count INT,
  doubled_key_count INT,
  pathology_class TEXT,
  pathology_severity INT
);

CREATE TABLE IF NOT EXISTS user_word_mastery_pre_m35_snapshot(
  word TEXT,
  total_observations INT,
  total_correct INT,
  passive_observation_count INT,
  sum_duration_ms REAL,
  sum_char_count INT,
  ema_char_flight_ms REAL,
  mastery_score REAL,
  recent_mastery REAL,
  frequency_weight_norm REAL,
  transfer_gap_value REAL,
  spacing_interval_index INT,
  next_spacing_due_ms INT,
  first_observed_ms INT,
  last_observation_ms INT,
  last_mastery_compute_ms INT,
  graduated_at_ms INT,
  drill_attempt_count INT
);

CREATE TABLE IF NOT EXISTS user_word_mastery_daily_pre_m35_snapshot(
  date TEXT,
  word TEXT,
  sum_duration_ms REAL,
  sum_char_count INT,
  correct_count INT,
  total_count INT
);

CREATE INDEX idx_curriculum_sessions_completed_at ON curriculum_sessions(completed_at_ms);

CREATE UNIQUE INDEX idx_word_events_passive_attempt_id ON word_events(attempt_id)
    WHERE event_source = 'passive' AND attempt_id IS NOT NULL;

CREATE TABLE IF NOT EXISTS cwe_runtime_contracts (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL,
    updated_ms INTEGER NOT NULL
);

CREATE TRIGGER trg_word_events_event_source_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source IS NULL
  OR NEW.event_source NOT IN ('legacy', 'pipeline_v1_legacy', 'passive', 'drill', 'synthetic_model')
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events.event_source');
END;

CREATE TRIGGER trg_word_events_event_source_update
BEFORE UPDATE OF event_source ON word_events
FOR EACH ROW
WHEN NEW.event_source IS NULL
  OR NEW.event_source NOT IN ('legacy', 'pipeline_v1_legacy', 'passive', 'drill', 'synthetic_model')
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events.event_source');
END;

CREATE TRIGGER trg_word_events_passive_identity_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'passive' AND NEW.attempt_id IS NULL
BEGIN
    SELECT RAISE(ABORT, 'passive word_events require attempt_id');
END;

CREATE TRIGGER trg_word_events_passive_identity_update
BEFORE UPDATE OF event_source, attempt_id ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'passive' AND NEW.attempt_id IS NULL
BEGIN
    SELECT RAISE(ABORT, 'passive word_events require attempt_id');
END;

CREATE TRIGGER trg_word_events_drill_identity_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'drill'
  AND (NEW.attempt_id IS NOT NULL OR COALESCE(NEW.app_bundle_id, '') <> 'com.tarnwick.drill')
BEGIN
    SELECT RAISE(ABORT, 'drill word_events require drill bundle and null attempt_id');
END;

CREATE TRIGGER trg_word_events_drill_identity_update
BEFORE UPDATE OF event_source, attempt_id, app_bundle_id ON word_events
FOR EACH ROW
WHEN NEW.event_source = 'drill'
  AND (NEW.attempt_id IS NOT NULL OR COALESCE(NEW.app_bundle_id, '') <> 'com.tarnwick.drill')
BEGIN
    SELECT RAISE(ABORT, 'drill word_events require drill bundle and null attempt_id');
END;

CREATE TRIGGER trg_word_events_classification_source_insert
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN (NEW.event_source = 'legacy'
      AND (NEW.classification_source IS NULL OR NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1')))
  OR (NEW.event_source = 'pipeline_v1_legacy' AND NEW.classification_source IS NOT 'pipeline_v1')
  OR (NEW.event_source = 'drill' AND NEW.classification_source IS NOT 'legacy_detect')
  OR (NEW.event_source = 'passive' AND NEW.classification_source IS NOT NULL
      AND NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1'))
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events classification provenance for event_source');
END;

CREATE TRIGGER trg_word_events_classification_source_update
BEFORE UPDATE OF event_source, classification_source ON word_events
FOR EACH ROW
WHEN (NEW.event_source = 'legacy'
      AND (NEW.classification_source IS NULL OR NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1')))
  OR (NEW.event_source = 'pipeline_v1_legacy' AND NEW.classification_source IS NOT 'pipeline_v1')
  OR (NEW.event_source = 'drill' AND NEW.classification_source IS NOT 'legacy_detect')
  OR (NEW.event_source = 'passive' AND NEW.classification_source IS NOT NULL
      AND NEW.classification_source NOT IN ('legacy_detect', 'pipeline_v1'))
BEGIN
    SELECT RAISE(ABORT, 'invalid word_events classification provenance for event_source');
END;

CREATE TRIGGER trg_word_events_historical_insert_lock
BEFORE INSERT ON word_events
FOR EACH ROW
WHEN NEW.event_source IN ('legacy', 'pipeline_v1_legacy')
  AND EXISTS (SELECT 1 FROM cwe_runtime_contracts
              WHERE key = 'cwe_historical_provenance_locked' AND value = '1')
BEGIN
    SELECT RAISE(ABORT, 'historical word_events provenance is locked');
END;

CREATE TRIGGER trg_word_events_delete_dependents_guard
BEFORE DELETE ON word_events
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM keystroke_replay WHERE word_event_id = OLD.id)
  OR EXISTS (SELECT 1 FROM error_patterns WHERE word_event_id = OLD.id)
BEGIN
    SELECT RAISE(ABORT, 'word_events delete would remove dependent rows');
END;

CREATE TABLE IF NOT EXISTS data_repairs (
    id INTEGER PRIMARY KEY,
    repair_kind TEXT NOT NULL,
    repair_version INTEGER NOT NULL,
    started_ms INTEGER NOT NULL,
    finished_ms INTEGER NULL,
    status TEXT NOT NULL,
    merged_count INTEGER NOT NULL DEFAULT 0,
    deleted_count INTEGER NOT NULL DEFAULT 0,
    skipped_ambiguous_count INTEGER NOT NULL DEFAULT 0,
    skipped_missing_count INTEGER NOT NULL DEFAULT 0,
    failed_count INTEGER NOT NULL DEFAULT 0,
    last_processed_id INTEGER NULL,
    db_instance_id TEXT NULL,
    notes TEXT NULL
);

CREATE INDEX data_repairs_kind_version ON data_repairs(repair_kind, repair_version);

CREATE TABLE IF NOT EXISTS word_event_repair_pairs (
    repair_kind TEXT NOT NULL,
    repair_version INTEGER NOT NULL,
    legacy_id INTEGER NOT NULL,
    pipeline_id INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    PRIMARY KEY (repair_kind, repair_version, legacy_id),
    UNIQUE (repair_kind, repair_version, pipeline_id)
);

CREATE INDEX word_event_repair_pairs_pending
    ON word_event_repair_pairs(repair_kind, repair_version, status, legacy_id);

CREATE TABLE IF NOT EXISTS daily_stats_rescore_lock (
    lock_name TEXT PRIMARY KEY NOT NULL,
    lock_owner TEXT NOT NULL,
    lock_generation INTEGER NOT NULL,
    lock_acquired_ms INTEGER NOT NULL,
    heartbeat_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS daily_stats_rescore_state (
    repair_version INTEGER PRIMARY KEY,
    state TEXT NOT NULL,
    lock_owner TEXT NULL,
    lock_generation INTEGER NULL,
    active_input_source_id TEXT NULL,
    earliest_affected_date TEXT NULL,
    pending_partitions_json TEXT NULL,
    updated_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS daily_stats_rescore_audit (
    repair_version INTEGER NOT NULL,
    date TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    pre_avg_wpm REAL NULL,
    post_avg_wpm REAL NULL,
    delta_abs REAL NULL,
    delta_pct REAL NULL,
    total_words INTEGER NOT NULL DEFAULT 0,
    companion_row_count INTEGER NOT NULL DEFAULT 0,
    review_status TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    PRIMARY KEY (repair_version, date, input_source_id)
);

CREATE INDEX idx_daily_stats_rescore_audit_review_status ON daily_stats_rescore_audit(review_status);

CREATE TABLE IF NOT EXISTS local_install_identity (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL,
    updated_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS transfer_tests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    target TEXT NOT NULL,
    target_type TEXT NOT NULL CHECK (target_type IN ('word', 'key', 'bigram', 'trigram')),
    scheduled_at_ms INTEGER NOT NULL,
    window_ms INTEGER NOT NULL,
    drill_session_id TEXT NULL,
    pre_mastery DOUBLE NULL,
    in_drill_mastery DOUBLE NULL,
    pre_observation_count INTEGER NOT NULL DEFAULT 0,
    post_mastery DOUBLE NULL,
    post_observation_count INTEGER NULL,
    status TEXT NOT NULL CHECK (status IN ('scheduled', 'resolved_pass', 'resolved_fail', 'expired')),
    resolved_at_ms INTEGER NULL,
    window_rationale TEXT NULL
);

CREATE UNIQUE INDEX idx_transfer_tests_active ON transfer_tests(target, target_type) WHERE status = 'scheduled';

CREATE TABLE IF NOT EXISTS curriculum_steps (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id INTEGER NOT NULL REFERENCES curriculum_sessions(id) ON DELETE CASCADE,
    ordinal INTEGER NOT NULL,
    target TEXT NOT NULL,
    target_type TEXT NOT NULL CHECK (target_type IN ('word', 'key', 'bigram', 'trigram')),
    drill_type TEXT NOT NULL,
    rationale TEXT NOT NULL,
    severity_snapshot DOUBLE NOT NULL DEFAULT 0,
    projected_lift_wpm DOUBLE NOT NULL DEFAULT 0,
    plan_item_rationale_json TEXT NULL,
    expected_transfer_window_ms INTEGER NOT NULL DEFAULT 0,
    created_at_ms INTEGER NOT NULL,
    outcome TEXT NULL,
    completed_at_ms INTEGER NULL,
    exercise_format TEXT NULL
);

CREATE INDEX idx_curriculum_steps_session_ordinal ON curriculum_steps(session_id, ordinal);

CREATE INDEX idx_curriculum_steps_completed_at ON curriculum_steps(completed_at_ms);

CREATE TABLE IF NOT EXISTS bottleneck_focus (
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
    arc_step INTEGER NOT NULL DEFAULT 0,
    arc_size INTEGER NOT NULL DEFAULT 4,
    next_due_at_ms INTEGER NULL,
    last_advanced_drill_session INTEGER NULL,
    CHECK (target_type IN ('key','bigram','trigram')),
    CHECK (status IN ('active','resolved','superseded'))
);

CREATE INDEX idx_bottleneck_focus_active ON bottleneck_focus(status) WHERE status = 'active';

CREATE INDEX idx_bottleneck_focus_source_flagged ON bottleneck_focus(input_source_id, flagged_at_ms);

CREATE INDEX idx_bottleneck_focus_due ON bottleneck_focus(next_due_at_ms)
    WHERE status = 'active' AND next_due_at_ms IS NOT NULL;

CREATE TABLE IF NOT EXISTS mistype_evidence_revisions (
    input_source_id TEXT NOT NULL PRIMARY KEY,
    revision INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;

CREATE TRIGGER mistype_evidence_revision_after_insert
AFTER INSERT ON word_events
FOR EACH ROW
WHEN NEW.was_corrected = 1 AND NEW.input_source_id IS NOT NULL
BEGIN
    INSERT INTO mistype_evidence_revisions (input_source_id, revision) VALUES (NEW.input_source_id, 1)
    ON CONFLICT(input_source_id) DO UPDATE SET revision = revision + 1;
END;

CREATE TRIGGER mistype_evidence_revision_after_delete
AFTER DELETE ON word_events
FOR EACH ROW
WHEN OLD.was_corrected = 1 AND OLD.input_source_id IS NOT NULL
BEGIN
    INSERT INTO mistype_evidence_revisions (input_source_id, revision) VALUES (OLD.input_source_id, 1)
    ON CONFLICT(input_source_id) DO UPDATE SET revision = revision + 1;
END;

CREATE TABLE IF NOT EXISTS word_event_source_counts (
    input_source_id TEXT PRIMARY KEY NOT NULL,
    word_events INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS word_event_hourly_words (
    input_source_id TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    word_event_id INTEGER NOT NULL,
    was_corrected INTEGER NOT NULL,
    duration_ms INTEGER,
    word_length INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, timestamp, word_event_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS word_event_summary_fill (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    filled_through_id INTEGER NOT NULL,
    fill_ceiling_id INTEGER NOT NULL
);

CREATE TRIGGER trg_word_event_summaries_insert AFTER INSERT ON word_events
WHEN NEW.input_source_id IS NOT NULL AND EXISTS (
    SELECT 1 FROM word_event_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
    INSERT INTO word_event_source_counts (input_source_id, word_events) VALUES (NEW.input_source_id, 1)
    ON CONFLICT(input_source_id) DO UPDATE SET word_events = word_events + 1;
    INSERT OR REPLACE INTO word_event_hourly_words
        (input_source_id, timestamp, word_event_id, was_corrected, duration_ms, word_length)
    SELECT NEW.input_source_id, NEW.timestamp, NEW.id, NEW.was_corrected, NEW.duration_ms, LENGTH(NEW.final_word)
    WHERE (NEW.event_source = 'passive'
           OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1'))
           OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect'))
      AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill');
END;

CREATE TRIGGER trg_word_event_summaries_delete AFTER DELETE ON word_events
WHEN OLD.input_source_id IS NOT NULL AND EXISTS (
    SELECT 1 FROM word_event_summary_fill WHERE OLD.id <= filled_through_id OR OLD.id > fill_ceiling_id)
BEGIN
    UPDATE word_event_source_counts SET word_events = word_events - 1 WHERE input_source_id = OLD.input_source_id;
    DELETE FROM word_event_hourly_words
    WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.id;
END;

CREATE TABLE IF NOT EXISTS drill_word_summaries (
    input_source_id TEXT NOT NULL,
    final_word TEXT NOT NULL,
    passive_words INTEGER NOT NULL,
    passive_real_words INTEGER NOT NULL,
    passive_real_wrong INTEGER NOT NULL,
    app_real_wrong INTEGER NOT NULL,
    app_real_wrong_last_ms INTEGER,
    drill_words INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, final_word)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS drill_word_summary_fill (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    filled_through_id INTEGER NOT NULL,
    fill_ceiling_id INTEGER NOT NULL
);

CREATE TRIGGER trg_drill_word_summaries_insert AFTER INSERT ON word_events
WHEN EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
INSERT INTO drill_word_summaries (input_source_id, final_word, passive_words, passive_real_words,
    passive_real_wrong, app_real_wrong, app_real_wrong_last_ms, drill_words)
SELECT NEW.input_source_id, NEW.final_word, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN NEW.timestamp END, CASE WHEN NEW.event_source = 'drill' THEN 1 ELSE 0 END
WHERE NEW.input_source_id IS NOT NULL AND NEW.final_word IS NOT NULL
  AND CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) THEN 1 WHEN NEW.event_source = 'drill' THEN 1 ELSE 0 END = 1
ON CONFLICT(input_source_id, final_word) DO UPDATE SET
    passive_words = passive_words + excluded.passive_words,
    passive_real_words = passive_real_words + excluded.passive_real_words,
    passive_real_wrong = passive_real_wrong + excluded.passive_real_wrong,
    app_real_wrong = app_real_wrong + excluded.app_real_wrong,
    app_real_wrong_last_ms = COALESCE(MAX(app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),
                                      app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),
    drill_words = drill_words + excluded.drill_words;
END;

CREATE TRIGGER trg_drill_word_summaries_delete AFTER DELETE ON word_events
WHEN EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE OLD.id <= filled_through_id OR OLD.id > fill_ceiling_id)
BEGIN
UPDATE drill_word_summaries SET
    passive_words = passive_words - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END,
    passive_real_words = passive_real_words - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 THEN 1 ELSE 0 END,
    passive_real_wrong = passive_real_wrong - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) THEN 1 ELSE 0 END,
    app_real_wrong = app_real_wrong - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END,
    app_real_wrong_last_ms = CASE WHEN CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END = 0 OR OLD.timestamp < app_real_wrong_last_ms THEN app_real_wrong_last_ms ELSE (
        SELECT w.timestamp FROM word_events w
        WHERE w.final_word = OLD.final_word AND w.input_source_id = OLD.input_source_id
          AND CASE WHEN ((w.event_source = 'passive' OR (w.event_source = 'legacy' AND w.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (w.event_source IS NULL AND w.classification_source = 'legacy_detect')) AND (w.app_bundle_id IS NULL OR w.app_bundle_id != 'com.tarnwick.drill')) AND w.is_real_word = 1 AND (w.was_corrected = 1 OR w.was_misspelled = 1) AND w.app_bundle_id IS NOT NULL AND w.app_bundle_id <> '' THEN 1 ELSE 0 END = 1 AND EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE w.id <= filled_through_id OR w.id > fill_ceiling_id)
        ORDER BY w.timestamp DESC LIMIT 1) END,
    drill_words = drill_words - CASE WHEN OLD.event_source = 'drill' THEN 1 ELSE 0 END
WHERE input_source_id = OLD.input_source_id AND final_word = OLD.final_word;
DELETE FROM drill_word_summaries WHERE input_source_id = OLD.input_source_id AND final_word = OLD.final_word AND passive_words <= 0 AND drill_words <= 0;
END;

CREATE TABLE IF NOT EXISTS overview_words (
    input_source_id TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    word_event_id INTEGER NOT NULL,
    passive INTEGER NOT NULL,
    app_bundle_id TEXT,
    word_length INTEGER,
    clean INTEGER NOT NULL,
    gradable INTEGER NOT NULL,
    missed INTEGER NOT NULL,
    word_key TEXT,
    PRIMARY KEY (input_source_id, timestamp, word_event_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS overview_word_grades (
    input_source_id TEXT NOT NULL,
    word_key TEXT NOT NULL,
    gradable_words INTEGER NOT NULL,
    missed_words INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, word_key)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS overview_app_quarters (
    input_source_id TEXT NOT NULL,
    quarter INTEGER NOT NULL,
    app_bundle_id TEXT NOT NULL,
    words INTEGER NOT NULL,
    clean_words INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, quarter, app_bundle_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS overview_burst_app_quarters (
    burst_id INTEGER NOT NULL,
    quarter INTEGER NOT NULL,
    app_bundle_id TEXT NOT NULL,
    chars INTEGER NOT NULL,
    words INTEGER NOT NULL,
    PRIMARY KEY (burst_id, quarter, app_bundle_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS overview_burst_words (
    burst_id INTEGER PRIMARY KEY,
    words INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS overview_burst_bound (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    longest_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS overview_word_fill (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    filled_through_id INTEGER NOT NULL,
    fill_ceiling_id INTEGER NOT NULL
);

CREATE TRIGGER trg_overview_words_insert AFTER INSERT ON word_events
WHEN EXISTS (SELECT 1 FROM overview_word_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
INSERT OR REPLACE INTO overview_words SELECT NEW.input_source_id, NEW.timestamp, NEW.id,
    CASE WHEN ((NEW.event_source = 'passive'
 OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1'))
 OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect'))
 AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END,
    NEW.app_bundle_id, LENGTH(NEW.final_word),
    CASE WHEN NEW.was_corrected = 0 AND COALESCE(NEW.was_misspelled, 0) = 0 THEN 1 ELSE 0 END,
    CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal')
      AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END,
    CASE WHEN NEW.was_corrected = 1 OR COALESCE(NEW.was_misspelled, 0) = 1 THEN 1 ELSE 0 END,
    LOWER(NEW.final_word)
WHERE NEW.input_source_id IS NOT NULL;
END;

CREATE TRIGGER trg_overview_words_delete AFTER DELETE ON word_events
WHEN EXISTS (SELECT 1 FROM overview_word_fill WHERE OLD.id <= filled_through_id OR OLD.id > fill_ceiling_id)
BEGIN
DELETE FROM overview_words WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.id;
END;

CREATE TRIGGER trg_overview_word_grades_insert AFTER INSERT ON overview_words
WHEN NEW.passive = 1 AND NEW.gradable = 1 AND NEW.word_key IS NOT NULL
BEGIN
INSERT INTO overview_word_grades (input_source_id, word_key, gradable_words, missed_words)
VALUES (NEW.input_source_id, NEW.word_key, 1, NEW.missed)
ON CONFLICT(input_source_id, word_key) DO UPDATE SET gradable_words = gradable_words + 1,
    missed_words = missed_words + excluded.missed_words;
END;

CREATE TRIGGER trg_overview_word_grades_delete AFTER DELETE ON overview_words
WHEN OLD.passive = 1 AND OLD.gradable = 1 AND OLD.word_key IS NOT NULL
BEGIN
UPDATE overview_word_grades SET gradable_words = gradable_words - 1, missed_words = missed_words - OLD.missed WHERE input_source_id = OLD.input_source_id AND word_key = OLD.word_key;
DELETE FROM overview_word_grades WHERE input_source_id = OLD.input_source_id AND word_key = OLD.word_key AND gradable_words <= 0;
END;

CREATE TRIGGER trg_overview_app_quarters_insert AFTER INSERT ON overview_words
WHEN NEW.passive = 1 AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id != ''
BEGIN
INSERT INTO overview_app_quarters (input_source_id, quarter, app_bundle_id, words, clean_words)
VALUES (NEW.input_source_id, NEW.timestamp / 900000, NEW.app_bundle_id, 1, NEW.clean)
ON CONFLICT(input_source_id, quarter, app_bundle_id) DO UPDATE SET words = words + 1,
    clean_words = clean_words + excluded.clean_words;
END;

CREATE TRIGGER trg_overview_app_quarters_delete AFTER DELETE ON overview_words
WHEN OLD.passive = 1 AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id != ''
BEGIN
UPDATE overview_app_quarters SET words = words - 1, clean_words = clean_words - OLD.clean WHERE input_source_id = OLD.input_source_id AND quarter = OLD.timestamp / 900000 AND app_bundle_id = OLD.app_bundle_id;
DELETE FROM overview_app_quarters WHERE input_source_id = OLD.input_source_id AND quarter = OLD.timestamp / 900000 AND app_bundle_id = OLD.app_bundle_id AND words <= 0;
END;

CREATE TRIGGER trg_overview_burst_shares_word_insert
AFTER INSERT ON overview_words
WHEN NEW.passive = 1 AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id != ''
BEGIN
INSERT INTO overview_burst_app_quarters (burst_id, quarter, app_bundle_id, chars, words)
SELECT held.id, NEW.timestamp / 900000, NEW.app_bundle_id, COALESCE(NEW.word_length, 0), 1
FROM (SELECT b.id FROM typing_bursts b WHERE b.input_source_id = NEW.input_source_id
  AND b.start_ts >= NEW.timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)
  AND b.start_ts <= NEW.timestamp AND b.end_ts >= NEW.timestamp) held WHERE true
ON CONFLICT(burst_id, quarter, app_bundle_id) DO UPDATE SET chars = chars + excluded.chars,
    words = words + 1;
END;

CREATE TRIGGER trg_overview_burst_shares_word_delete
AFTER DELETE ON overview_words
WHEN OLD.passive = 1 AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id != ''
BEGIN
UPDATE overview_burst_app_quarters SET chars = chars - COALESCE(OLD.word_length, 0), words = words - 1 WHERE quarter = OLD.timestamp / 900000 AND app_bundle_id = OLD.app_bundle_id AND burst_id IN (SELECT b.id FROM typing_bursts b WHERE b.input_source_id = OLD.input_source_id
  AND b.start_ts >= OLD.timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)
  AND b.start_ts <= OLD.timestamp AND b.end_ts >= OLD.timestamp);
DELETE FROM overview_burst_app_quarters WHERE words <= 0 AND quarter = OLD.timestamp / 900000 AND app_bundle_id = OLD.app_bundle_id AND burst_id IN (SELECT b.id FROM typing_bursts b WHERE b.input_source_id = OLD.input_source_id
  AND b.start_ts >= OLD.timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)
  AND b.start_ts <= OLD.timestamp AND b.end_ts >= OLD.timestamp);
END;

CREATE TRIGGER trg_overview_burst_words_word_insert AFTER INSERT ON overview_words
BEGIN
INSERT INTO overview_burst_words (burst_id, words)
SELECT held.id, 1 FROM (SELECT b.id FROM typing_bursts b WHERE b.input_source_id = NEW.input_source_id
  AND b.start_ts >= NEW.timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)
  AND b.start_ts <= NEW.timestamp AND b.end_ts >= NEW.timestamp) held WHERE true
ON CONFLICT(burst_id) DO UPDATE SET words = words + 1;
END;

CREATE TRIGGER trg_overview_burst_words_word_delete AFTER DELETE ON overview_words
BEGIN
UPDATE overview_burst_words SET words = words - 1 WHERE burst_id IN (SELECT b.id FROM typing_bursts b WHERE b.input_source_id = OLD.input_source_id
  AND b.start_ts >= OLD.timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)
  AND b.start_ts <= OLD.timestamp AND b.end_ts >= OLD.timestamp);
DELETE FROM overview_burst_words WHERE words <= 0 AND burst_id IN (SELECT b.id FROM typing_bursts b WHERE b.input_source_id = OLD.input_source_id
  AND b.start_ts >= OLD.timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)
  AND b.start_ts <= OLD.timestamp AND b.end_ts >= OLD.timestamp);
END;

CREATE TRIGGER trg_overview_burst_shares_insert AFTER INSERT ON typing_bursts
BEGIN
UPDATE overview_burst_bound SET longest_ms = MAX(longest_ms, NEW.end_ts - NEW.start_ts) WHERE id = 1;
INSERT OR REPLACE INTO overview_burst_words (burst_id, words)
SELECT NEW.id, COUNT(*) FROM overview_words w WHERE w.input_source_id = NEW.input_source_id
  AND w.timestamp >= NEW.start_ts AND w.timestamp <= NEW.end_ts HAVING COUNT(*) > 0;
INSERT OR REPLACE INTO overview_burst_app_quarters (burst_id, quarter, app_bundle_id, chars, words)
SELECT NEW.id, w.timestamp / 900000, w.app_bundle_id, SUM(COALESCE(w.word_length, 0)), COUNT(*)
FROM overview_words w WHERE w.input_source_id = NEW.input_source_id
  AND w.timestamp >= NEW.start_ts AND w.timestamp <= NEW.end_ts AND w.passive = 1 AND w.app_bundle_id IS NOT NULL AND w.app_bundle_id != ''
GROUP BY w.timestamp / 900000, w.app_bundle_id;
END;

CREATE TRIGGER trg_overview_burst_shares_delete AFTER DELETE ON typing_bursts
BEGIN
DELETE FROM overview_burst_app_quarters WHERE burst_id = OLD.id;
DELETE FROM overview_burst_words WHERE burst_id = OLD.id;
END;

CREATE TRIGGER trg_overview_burst_shares_update
AFTER UPDATE OF id, input_source_id, start_ts, end_ts ON typing_bursts
BEGIN
DELETE FROM overview_burst_app_quarters WHERE burst_id = OLD.id;
DELETE FROM overview_burst_words WHERE burst_id = OLD.id;
UPDATE overview_burst_bound SET longest_ms = MAX(longest_ms, NEW.end_ts - NEW.start_ts) WHERE id = 1;
INSERT OR REPLACE INTO overview_burst_words (burst_id, words)
SELECT NEW.id, COUNT(*) FROM overview_words w WHERE w.input_source_id = NEW.input_source_id
  AND w.timestamp >= NEW.start_ts AND w.timestamp <= NEW.end_ts HAVING COUNT(*) > 0;
INSERT OR REPLACE INTO overview_burst_app_quarters (burst_id, quarter, app_bundle_id, chars, words)
SELECT NEW.id, w.timestamp / 900000, w.app_bundle_id, SUM(COALESCE(w.word_length, 0)), COUNT(*)
FROM overview_words w WHERE w.input_source_id = NEW.input_source_id
  AND w.timestamp >= NEW.start_ts AND w.timestamp <= NEW.end_ts AND w.passive = 1 AND w.app_bundle_id IS NOT NULL AND w.app_bundle_id != ''
GROUP BY w.timestamp / 900000, w.app_bundle_id;
END;

CREATE TABLE IF NOT EXISTS correction_time_hours (
    input_source_id TEXT NOT NULL,
    hour INTEGER NOT NULL,
    band INTEGER NOT NULL,
    clean_words INTEGER NOT NULL,
    clean_ms INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, hour, band)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS correction_time_corrected_words (
    input_source_id TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    word_event_id INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    word_length INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, timestamp, word_event_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS correction_time_fill (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    filled_through_id INTEGER NOT NULL,
    fill_ceiling_id INTEGER NOT NULL
);

CREATE TRIGGER trg_correction_time_insert AFTER INSERT ON word_event_hourly_words
WHEN NEW.duration_ms >= 50 AND NEW.duration_ms <= 30000 AND EXISTS (SELECT 1 FROM correction_time_fill WHERE NEW.word_event_id <= filled_through_id OR NEW.word_event_id > fill_ceiling_id)
BEGIN
INSERT INTO correction_time_hours (input_source_id, hour, band, clean_words, clean_ms)
SELECT NEW.input_source_id, (NEW.timestamp - 1) / 3600000, CASE WHEN NEW.word_length >= 9 THEN 2 WHEN NEW.word_length >= 6 THEN 1 ELSE 0 END, 1, NEW.duration_ms
WHERE NEW.was_corrected = 0 AND NEW.word_length >= 3
ON CONFLICT (input_source_id, hour, band) DO UPDATE SET clean_words = clean_words + 1,
    clean_ms = clean_ms + excluded.clean_ms;
INSERT OR REPLACE INTO correction_time_corrected_words
    (input_source_id, timestamp, word_event_id, duration_ms, word_length)
SELECT NEW.input_source_id, NEW.timestamp, NEW.word_event_id, NEW.duration_ms, NEW.word_length WHERE NEW.was_corrected = 1;
END;

CREATE TRIGGER trg_correction_time_delete AFTER DELETE ON word_event_hourly_words
WHEN OLD.duration_ms >= 50 AND OLD.duration_ms <= 30000 AND EXISTS (SELECT 1 FROM correction_time_fill WHERE OLD.word_event_id <= filled_through_id OR OLD.word_event_id > fill_ceiling_id)
BEGIN
UPDATE correction_time_hours SET clean_words = clean_words - 1, clean_ms = clean_ms - OLD.duration_ms
WHERE OLD.was_corrected = 0 AND OLD.word_length >= 3 AND input_source_id = OLD.input_source_id AND hour = (OLD.timestamp - 1) / 3600000 AND band = CASE WHEN OLD.word_length >= 9 THEN 2 WHEN OLD.word_length >= 6 THEN 1 ELSE 0 END;
DELETE FROM correction_time_hours WHERE input_source_id = OLD.input_source_id AND hour = (OLD.timestamp - 1) / 3600000 AND band = CASE WHEN OLD.word_length >= 9 THEN 2 WHEN OLD.word_length >= 6 THEN 1 ELSE 0 END AND clean_words <= 0;
DELETE FROM correction_time_corrected_words WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.word_event_id;
END;

CREATE TRIGGER trg_correction_time_update_old AFTER UPDATE ON word_event_hourly_words
WHEN OLD.duration_ms >= 50 AND OLD.duration_ms <= 30000 AND EXISTS (SELECT 1 FROM correction_time_fill WHERE OLD.word_event_id <= filled_through_id OR OLD.word_event_id > fill_ceiling_id)
BEGIN
UPDATE correction_time_hours SET clean_words = clean_words - 1, clean_ms = clean_ms - OLD.duration_ms
WHERE OLD.was_corrected = 0 AND OLD.word_length >= 3 AND input_source_id = OLD.input_source_id AND hour = (OLD.timestamp - 1) / 3600000 AND band = CASE WHEN OLD.word_length >= 9 THEN 2 WHEN OLD.word_length >= 6 THEN 1 ELSE 0 END;
DELETE FROM correction_time_hours WHERE input_source_id = OLD.input_source_id AND hour = (OLD.timestamp - 1) / 3600000 AND band = CASE WHEN OLD.word_length >= 9 THEN 2 WHEN OLD.word_length >= 6 THEN 1 ELSE 0 END AND clean_words <= 0;
DELETE FROM correction_time_corrected_words WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.word_event_id;
END;

CREATE TRIGGER trg_correction_time_update_new AFTER UPDATE ON word_event_hourly_words
WHEN NEW.duration_ms >= 50 AND NEW.duration_ms <= 30000 AND EXISTS (SELECT 1 FROM correction_time_fill WHERE NEW.word_event_id <= filled_through_id OR NEW.word_event_id > fill_ceiling_id)
BEGIN
INSERT INTO correction_time_hours (input_source_id, hour, band, clean_words, clean_ms)
SELECT NEW.input_source_id, (NEW.timestamp - 1) / 3600000, CASE WHEN NEW.word_length >= 9 THEN 2 WHEN NEW.word_length >= 6 THEN 1 ELSE 0 END, 1, NEW.duration_ms
WHERE NEW.was_corrected = 0 AND NEW.word_length >= 3
ON CONFLICT (input_source_id, hour, band) DO UPDATE SET clean_words = clean_words + 1,
    clean_ms = clean_ms + excluded.clean_ms;
INSERT OR REPLACE INTO correction_time_corrected_words
    (input_source_id, timestamp, word_event_id, duration_ms, word_length)
SELECT NEW.input_source_id, NEW.timestamp, NEW.word_event_id, NEW.duration_ms, NEW.word_length WHERE NEW.was_corrected = 1;
END;

CREATE TABLE IF NOT EXISTS key_error_type_pages (
    input_source_id TEXT NOT NULL,
    page INTEGER NOT NULL,
    cutoff INTEGER NOT NULL,
    revision INTEGER NOT NULL,
    stored INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, page)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS key_error_type_page_totals (
    input_source_id TEXT NOT NULL,
    page INTEGER NOT NULL,
    key_char TEXT NOT NULL,
    error_type TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (input_source_id, page, key_char, error_type)
) WITHOUT ROWID;

CREATE TRIGGER trg_key_error_type_pages_insert AFTER INSERT ON word_events
BEGIN
UPDATE key_error_type_pages SET revision = revision + 1, stored = 0
WHERE input_source_id = NEW.input_source_id AND page = NEW.timestamp / 604800000 AND NEW.timestamp >= 0 AND NEW.timestamp < cutoff;
END;

CREATE TRIGGER trg_key_error_type_pages_delete AFTER DELETE ON word_events
BEGIN
UPDATE key_error_type_pages SET revision = revision + 1, stored = 0
WHERE input_source_id = OLD.input_source_id AND page = OLD.timestamp / 604800000 AND OLD.timestamp >= 0 AND OLD.timestamp < cutoff;
END;

CREATE TRIGGER trg_key_error_type_pages_update AFTER UPDATE OF timestamp, input_source_id, error_types, error_keys, intended_keys, event_source, classification_source ON word_events
WHEN OLD.timestamp IS NOT NEW.timestamp OR OLD.input_source_id IS NOT NEW.input_source_id OR OLD.error_types IS NOT NEW.error_types OR OLD.error_keys IS NOT NEW.error_keys OR OLD.intended_keys IS NOT NEW.intended_keys OR OLD.event_source IS NOT NEW.event_source OR OLD.classification_source IS NOT NEW.classification_source
BEGIN
UPDATE key_error_type_pages SET revision = revision + 1, stored = 0
WHERE input_source_id = OLD.input_source_id AND page = OLD.timestamp / 604800000 AND OLD.timestamp >= 0 AND OLD.timestamp < cutoff;
UPDATE key_error_type_pages SET revision = revision + 1, stored = 0
WHERE input_source_id = NEW.input_source_id AND page = NEW.timestamp / 604800000 AND NEW.timestamp >= 0 AND NEW.timestamp < cutoff;
END;

CREATE TABLE IF NOT EXISTS word_corrected_counts (
    final_word TEXT NOT NULL PRIMARY KEY,
    corrected_words INTEGER NOT NULL
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS word_corrected_count_fill (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    filled_through_id INTEGER NOT NULL,
    fill_ceiling_id INTEGER NOT NULL
);

CREATE TRIGGER trg_word_corrected_counts_insert AFTER INSERT ON word_events
WHEN (NEW.was_corrected = 1 AND NEW.final_word IS NOT NULL AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill'))) AND EXISTS (SELECT 1 FROM word_corrected_count_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
INSERT INTO word_corrected_counts (final_word, corrected_words)
SELECT NEW.final_word, 1 WHERE (NEW.was_corrected = 1 AND NEW.final_word IS NOT NULL AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')))
ON CONFLICT(final_word) DO UPDATE SET corrected_words = corrected_words + 1;
END;

CREATE TRIGGER trg_word_corrected_counts_delete AFTER DELETE ON word_events
WHEN (OLD.was_corrected = 1 AND OLD.final_word IS NOT NULL AND ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill'))) AND EXISTS (SELECT 1 FROM word_corrected_count_fill WHERE OLD.id <= filled_through_id OR OLD.id > fill_ceiling_id)
BEGIN
UPDATE word_corrected_counts SET corrected_words = corrected_words - 1
WHERE final_word = OLD.final_word AND (OLD.was_corrected = 1 AND OLD.final_word IS NOT NULL AND ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')));
DELETE FROM word_corrected_counts WHERE final_word = OLD.final_word AND corrected_words <= 0;
END;

CREATE INDEX idx_typing_bursts_end ON typing_bursts(end_ts);

CREATE TABLE IF NOT EXISTS rollover_evidence_pages (
    page INTEGER PRIMARY KEY,
    revision INTEGER NOT NULL,
    stored INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS rollover_evidence_page_totals (
    page INTEGER NOT NULL,
    from_char TEXT NOT NULL,
    to_char TEXT NOT NULL,
    input_source_id TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (page, from_char, to_char, input_source_id)
) WITHOUT ROWID;

CREATE TRIGGER trg_rollover_evidence_pages_insert AFTER INSERT ON word_events
WHEN NEW.error_types LIKE '%transposition%'
BEGIN
UPDATE rollover_evidence_pages SET revision = revision + 1, stored = 0 WHERE page = NEW.id >> 14;
END;

CREATE TRIGGER trg_rollover_evidence_pages_delete AFTER DELETE ON word_events
WHEN OLD.error_types LIKE '%transposition%'
BEGIN
UPDATE rollover_evidence_pages SET revision = revision + 1, stored = 0 WHERE page = OLD.id >> 14;
END;

CREATE TRIGGER trg_rollover_evidence_pages_update AFTER UPDATE OF id, input_source_id, final_word, error_positions, error_types, event_source, classification_source, app_bundle_id ON word_events
WHEN (OLD.error_types LIKE '%transposition%' OR NEW.error_types LIKE '%transposition%') AND (OLD.id IS NOT NEW.id OR OLD.input_source_id IS NOT NEW.input_source_id OR OLD.final_word IS NOT NEW.final_word OR OLD.error_positions IS NOT NEW.error_positions OR OLD.error_types IS NOT NEW.error_types OR OLD.event_source IS NOT NEW.event_source OR OLD.classification_source IS NOT NEW.classification_source OR OLD.app_bundle_id IS NOT NEW.app_bundle_id)
BEGIN
UPDATE rollover_evidence_pages SET revision = revision + 1, stored = 0 WHERE page = OLD.id >> 14;
UPDATE rollover_evidence_pages SET revision = revision + 1, stored = 0 WHERE page = NEW.id >> 14;
END;

CREATE TABLE IF NOT EXISTS weakness_tally_days (
    input_source_id TEXT NOT NULL,
    day_start_ms INTEGER NOT NULL,
    generation INTEGER NOT NULL,
    zone TEXT NOT NULL,
    format INTEGER NOT NULL,
    tally BLOB NOT NULL,
    PRIMARY KEY (input_source_id, day_start_ms)
);

CREATE TRIGGER trg_weakness_tally_days_insert AFTER INSERT ON word_events
BEGIN
DELETE FROM weakness_tally_days WHERE input_source_id = NEW.input_source_id AND day_start_ms = NEW.timestamp - NEW.timestamp % 86400000;
END;

CREATE TRIGGER trg_weakness_tally_days_delete AFTER DELETE ON word_events
BEGIN
DELETE FROM weakness_tally_days WHERE input_source_id = OLD.input_source_id AND day_start_ms = OLD.timestamp - OLD.timestamp % 86400000;
END;

CREATE TRIGGER trg_weakness_tally_days_update AFTER UPDATE OF id, timestamp, input_source_id, app_bundle_id, first_attempt, final_word, was_corrected, was_misspelled, is_real_word, intended_keys, error_keys, duration_ms, typing_domain, event_source, classification_source ON word_events
WHEN OLD.id IS NOT NEW.id OR OLD.timestamp IS NOT NEW.timestamp OR OLD.input_source_id IS NOT NEW.input_source_id OR OLD.app_bundle_id IS NOT NEW.app_bundle_id OR OLD.first_attempt IS NOT NEW.first_attempt OR OLD.final_word IS NOT NEW.final_word OR OLD.was_corrected IS NOT NEW.was_corrected OR OLD.was_misspelled IS NOT NEW.was_misspelled OR OLD.is_real_word IS NOT NEW.is_real_word OR OLD.intended_keys IS NOT NEW.intended_keys OR OLD.error_keys IS NOT NEW.error_keys OR OLD.duration_ms IS NOT NEW.duration_ms OR OLD.typing_domain IS NOT NEW.typing_domain OR OLD.event_source IS NOT NEW.event_source OR OLD.classification_source IS NOT NEW.classification_source
BEGIN
DELETE FROM weakness_tally_days WHERE input_source_id = OLD.input_source_id AND day_start_ms = OLD.timestamp - OLD.timestamp % 86400000;
DELETE FROM weakness_tally_days WHERE input_source_id = NEW.input_source_id AND day_start_ms = NEW.timestamp - NEW.timestamp % 86400000;
END;

CREATE TRIGGER mistype_evidence_revision_after_update
AFTER UPDATE OF input_source_id, timestamp, was_corrected, first_attempt, final_word, error_positions, error_types,
    app_bundle_id, event_source, classification_source ON word_events
FOR EACH ROW
WHEN ((OLD.was_corrected = 1 AND OLD.input_source_id IS NOT NULL)
  OR (NEW.was_corrected = 1 AND NEW.input_source_id IS NOT NULL))
  AND MAX(OLD.timestamp, NEW.timestamp) >= (SELECT MAX(timestamp) FROM word_events) - 1382400000
BEGIN
    INSERT INTO mistype_evidence_revisions (input_source_id, revision)
    SELECT OLD.input_source_id, 1 WHERE OLD.was_corrected = 1 AND OLD.input_source_id IS NOT NULL
    ON CONFLICT(input_source_id) DO UPDATE SET revision = revision + 1;
    INSERT INTO mistype_evidence_revisions (input_source_id, revision)
    SELECT NEW.input_source_id, 1
    WHERE NEW.was_corrected = 1 AND NEW.input_source_id IS NOT NULL
      AND (OLD.was_corrected IS NOT 1 OR OLD.input_source_id IS NOT NEW.input_source_id)
    ON CONFLICT(input_source_id) DO UPDATE SET revision = revision + 1;
END;

CREATE TRIGGER trg_overview_words_update
AFTER UPDATE OF input_source_id, timestamp, final_word, was_corrected, was_misspelled, is_real_word,
    typing_domain, event_source, classification_source, app_bundle_id ON word_events
WHEN NOT (OLD.id = NEW.id AND OLD.input_source_id IS NEW.input_source_id AND OLD.timestamp IS NEW.timestamp AND OLD.final_word IS NEW.final_word AND OLD.was_corrected IS NEW.was_corrected AND OLD.typing_domain IS NEW.typing_domain AND OLD.event_source IS NEW.event_source AND OLD.app_bundle_id IS NEW.app_bundle_id AND (OLD.classification_source IS NEW.classification_source OR (NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy'))) AND EXISTS (SELECT 1 FROM overview_word_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
DELETE FROM overview_words WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.id;
INSERT OR REPLACE INTO overview_words SELECT NEW.input_source_id, NEW.timestamp, NEW.id,
    CASE WHEN ((NEW.event_source = 'passive'
 OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1'))
 OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect'))
 AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END,
    NEW.app_bundle_id, LENGTH(NEW.final_word),
    CASE WHEN NEW.was_corrected = 0 AND COALESCE(NEW.was_misspelled, 0) = 0 THEN 1 ELSE 0 END,
    CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal')
      AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END,
    CASE WHEN NEW.was_corrected = 1 OR COALESCE(NEW.was_misspelled, 0) = 1 THEN 1 ELSE 0 END,
    LOWER(NEW.final_word)
WHERE NEW.input_source_id IS NOT NULL;
END;

CREATE TRIGGER trg_overview_words_flags_update
AFTER UPDATE OF was_misspelled, is_real_word ON word_events
WHEN OLD.id = NEW.id AND OLD.input_source_id IS NEW.input_source_id AND OLD.timestamp IS NEW.timestamp AND OLD.final_word IS NEW.final_word AND OLD.was_corrected IS NEW.was_corrected AND OLD.typing_domain IS NEW.typing_domain AND OLD.event_source IS NEW.event_source AND OLD.app_bundle_id IS NEW.app_bundle_id AND (OLD.classification_source IS NEW.classification_source OR (NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy')) AND NEW.input_source_id IS NOT NULL AND ((CASE WHEN OLD.was_corrected = 0 AND COALESCE(OLD.was_misspelled, 0) = 0 THEN 1 ELSE 0 END) <> (CASE WHEN NEW.was_corrected = 0 AND COALESCE(NEW.was_misspelled, 0) = 0 THEN 1 ELSE 0 END) OR (CASE WHEN COALESCE(OLD.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(OLD.is_real_word, 0) = 1 OR COALESCE(OLD.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) <> (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) OR (CASE WHEN OLD.was_corrected = 1 OR COALESCE(OLD.was_misspelled, 0) = 1 THEN 1 ELSE 0 END) <> (CASE WHEN NEW.was_corrected = 1 OR COALESCE(NEW.was_misspelled, 0) = 1 THEN 1 ELSE 0 END)) AND EXISTS (SELECT 1 FROM overview_word_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
UPDATE overview_words SET clean = (CASE WHEN NEW.was_corrected = 0 AND COALESCE(NEW.was_misspelled, 0) = 0 THEN 1 ELSE 0 END), gradable = (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END), missed = (CASE WHEN NEW.was_corrected = 1 OR COALESCE(NEW.was_misspelled, 0) = 1 THEN 1 ELSE 0 END)
WHERE input_source_id = NEW.input_source_id AND timestamp = NEW.timestamp AND word_event_id = NEW.id;
UPDATE overview_word_grades SET gradable_words = gradable_words - (CASE WHEN COALESCE(OLD.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(OLD.is_real_word, 0) = 1 OR COALESCE(OLD.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) + (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END),
    missed_words = missed_words - (CASE WHEN COALESCE(OLD.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(OLD.is_real_word, 0) = 1 OR COALESCE(OLD.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) * (CASE WHEN OLD.was_corrected = 1 OR COALESCE(OLD.was_misspelled, 0) = 1 THEN 1 ELSE 0 END) + (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) * (CASE WHEN NEW.was_corrected = 1 OR COALESCE(NEW.was_misspelled, 0) = 1 THEN 1 ELSE 0 END)
WHERE input_source_id = NEW.input_source_id AND word_key = LOWER(NEW.final_word) AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND ((CASE WHEN COALESCE(OLD.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(OLD.is_real_word, 0) = 1 OR COALESCE(OLD.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) = 1 OR (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) = 1);
DELETE FROM overview_word_grades WHERE input_source_id = NEW.input_source_id AND word_key = LOWER(NEW.final_word) AND gradable_words <= 0 AND (CASE WHEN COALESCE(OLD.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(OLD.is_real_word, 0) = 1 OR COALESCE(OLD.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) = 1 AND (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) = 0;
INSERT INTO overview_word_grades (input_source_id, word_key, gradable_words, missed_words)
SELECT NEW.input_source_id, LOWER(NEW.final_word), 1, (CASE WHEN NEW.was_corrected = 1 OR COALESCE(NEW.was_misspelled, 0) = 1 THEN 1 ELSE 0 END)
WHERE ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND (CASE WHEN COALESCE(OLD.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(OLD.is_real_word, 0) = 1 OR COALESCE(OLD.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) = 0 AND (CASE WHEN COALESCE(NEW.typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(NEW.is_real_word, 0) = 1 OR COALESCE(NEW.was_misspelled, 0) = 1) THEN 1 ELSE 0 END) = 1
ON CONFLICT(input_source_id, word_key) DO NOTHING;
UPDATE overview_app_quarters SET clean_words = clean_words - (CASE WHEN OLD.was_corrected = 0 AND COALESCE(OLD.was_misspelled, 0) = 0 THEN 1 ELSE 0 END) + (CASE WHEN NEW.was_corrected = 0 AND COALESCE(NEW.was_misspelled, 0) = 0 THEN 1 ELSE 0 END)
WHERE input_source_id = NEW.input_source_id AND quarter = NEW.timestamp / 900000
  AND app_bundle_id = NEW.app_bundle_id AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.app_bundle_id != ''
  AND (CASE WHEN OLD.was_corrected = 0 AND COALESCE(OLD.was_misspelled, 0) = 0 THEN 1 ELSE 0 END) <> (CASE WHEN NEW.was_corrected = 0 AND COALESCE(NEW.was_misspelled, 0) = 0 THEN 1 ELSE 0 END);
END;

CREATE TRIGGER trg_drill_word_summaries_update
AFTER UPDATE OF input_source_id, final_word, timestamp, is_real_word, was_corrected, was_misspelled,
    event_source, classification_source, app_bundle_id ON word_events
WHEN NOT (OLD.id = NEW.id AND OLD.input_source_id IS NEW.input_source_id AND OLD.final_word IS NEW.final_word AND OLD.timestamp IS NEW.timestamp AND OLD.was_corrected IS NEW.was_corrected AND OLD.event_source IS NEW.event_source AND OLD.app_bundle_id IS NEW.app_bundle_id AND (OLD.classification_source IS NEW.classification_source OR (NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy'))) AND EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
UPDATE drill_word_summaries SET
    passive_words = passive_words - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END,
    passive_real_words = passive_real_words - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 THEN 1 ELSE 0 END,
    passive_real_wrong = passive_real_wrong - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) THEN 1 ELSE 0 END,
    app_real_wrong = app_real_wrong - CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END,
    app_real_wrong_last_ms = CASE WHEN CASE WHEN ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')) AND OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END = 0 OR OLD.timestamp < app_real_wrong_last_ms THEN app_real_wrong_last_ms ELSE (
        SELECT w.timestamp FROM word_events w
        WHERE w.final_word = OLD.final_word AND w.input_source_id = OLD.input_source_id
          AND CASE WHEN ((w.event_source = 'passive' OR (w.event_source = 'legacy' AND w.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (w.event_source IS NULL AND w.classification_source = 'legacy_detect')) AND (w.app_bundle_id IS NULL OR w.app_bundle_id != 'com.tarnwick.drill')) AND w.is_real_word = 1 AND (w.was_corrected = 1 OR w.was_misspelled = 1) AND w.app_bundle_id IS NOT NULL AND w.app_bundle_id <> '' THEN 1 ELSE 0 END = 1 AND EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE w.id <= filled_through_id OR w.id > fill_ceiling_id)
        ORDER BY w.timestamp DESC LIMIT 1) END,
    drill_words = drill_words - CASE WHEN OLD.event_source = 'drill' THEN 1 ELSE 0 END
WHERE input_source_id = OLD.input_source_id AND final_word = OLD.final_word;
DELETE FROM drill_word_summaries WHERE input_source_id = OLD.input_source_id AND final_word = OLD.final_word AND passive_words <= 0 AND drill_words <= 0;
INSERT INTO drill_word_summaries (input_source_id, final_word, passive_words, passive_real_words,
    passive_real_wrong, app_real_wrong, app_real_wrong_last_ms, drill_words)
SELECT NEW.input_source_id, NEW.final_word, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN 1 ELSE 0 END, CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN NEW.timestamp END, CASE WHEN NEW.event_source = 'drill' THEN 1 ELSE 0 END
WHERE NEW.input_source_id IS NOT NULL AND NEW.final_word IS NOT NULL
  AND CASE WHEN ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) THEN 1 WHEN NEW.event_source = 'drill' THEN 1 ELSE 0 END = 1
ON CONFLICT(input_source_id, final_word) DO UPDATE SET
    passive_words = passive_words + excluded.passive_words,
    passive_real_words = passive_real_words + excluded.passive_real_words,
    passive_real_wrong = passive_real_wrong + excluded.passive_real_wrong,
    app_real_wrong = app_real_wrong + excluded.app_real_wrong,
    app_real_wrong_last_ms = COALESCE(MAX(app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),
                                      app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),
    drill_words = drill_words + excluded.drill_words;
END;

CREATE TRIGGER trg_drill_word_summaries_flags_update
AFTER UPDATE OF was_misspelled, is_real_word ON word_events
WHEN OLD.id = NEW.id AND OLD.input_source_id IS NEW.input_source_id AND OLD.final_word IS NEW.final_word AND OLD.timestamp IS NEW.timestamp AND OLD.was_corrected IS NEW.was_corrected AND OLD.event_source IS NEW.event_source AND OLD.app_bundle_id IS NEW.app_bundle_id AND (OLD.classification_source IS NEW.classification_source OR (NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy')) AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')) AND ((CASE WHEN OLD.is_real_word = 1 THEN 1 ELSE 0 END) <> (CASE WHEN NEW.is_real_word = 1 THEN 1 ELSE 0 END) OR (CASE WHEN OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) THEN 1 ELSE 0 END) <> (CASE WHEN NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) THEN 1 ELSE 0 END)) AND EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
UPDATE drill_word_summaries SET
    passive_real_words = passive_real_words - (CASE WHEN OLD.is_real_word = 1 THEN 1 ELSE 0 END) + (CASE WHEN NEW.is_real_word = 1 THEN 1 ELSE 0 END),
    passive_real_wrong = passive_real_wrong - (CASE WHEN OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) THEN 1 ELSE 0 END) + (CASE WHEN NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) THEN 1 ELSE 0 END),
    app_real_wrong = app_real_wrong - (CASE WHEN OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END) + (CASE WHEN NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN 1 ELSE 0 END),
    app_real_wrong_last_ms = COALESCE(MAX(CASE WHEN (CASE WHEN OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END) = 0 OR OLD.timestamp < app_real_wrong_last_ms THEN app_real_wrong_last_ms ELSE (
        SELECT w.timestamp FROM word_events w
        WHERE w.final_word = OLD.final_word AND w.input_source_id = OLD.input_source_id
          AND CASE WHEN ((w.event_source = 'passive' OR (w.event_source = 'legacy' AND w.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (w.event_source IS NULL AND w.classification_source = 'legacy_detect')) AND (w.app_bundle_id IS NULL OR w.app_bundle_id != 'com.tarnwick.drill')) AND w.is_real_word = 1 AND (w.was_corrected = 1 OR w.was_misspelled = 1) AND w.app_bundle_id IS NOT NULL AND w.app_bundle_id <> '' THEN 1 ELSE 0 END = 1 AND EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE w.id <= filled_through_id OR w.id > fill_ceiling_id)
        ORDER BY w.timestamp DESC LIMIT 1) END, CASE WHEN (CASE WHEN NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN 1 ELSE 0 END) = 1 THEN NEW.timestamp END),
        CASE WHEN (CASE WHEN OLD.is_real_word = 1 AND (OLD.was_corrected = 1 OR OLD.was_misspelled = 1) AND OLD.app_bundle_id IS NOT NULL AND OLD.app_bundle_id <> '' THEN 1 ELSE 0 END) = 0 OR OLD.timestamp < app_real_wrong_last_ms THEN app_real_wrong_last_ms ELSE (
        SELECT w.timestamp FROM word_events w
        WHERE w.final_word = OLD.final_word AND w.input_source_id = OLD.input_source_id
          AND CASE WHEN ((w.event_source = 'passive' OR (w.event_source = 'legacy' AND w.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (w.event_source IS NULL AND w.classification_source = 'legacy_detect')) AND (w.app_bundle_id IS NULL OR w.app_bundle_id != 'com.tarnwick.drill')) AND w.is_real_word = 1 AND (w.was_corrected = 1 OR w.was_misspelled = 1) AND w.app_bundle_id IS NOT NULL AND w.app_bundle_id <> '' THEN 1 ELSE 0 END = 1 AND EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE w.id <= filled_through_id OR w.id > fill_ceiling_id)
        ORDER BY w.timestamp DESC LIMIT 1) END, CASE WHEN (CASE WHEN NEW.is_real_word = 1 AND (NEW.was_corrected = 1 OR NEW.was_misspelled = 1) AND NEW.app_bundle_id IS NOT NULL AND NEW.app_bundle_id <> '' THEN 1 ELSE 0 END) = 1 THEN NEW.timestamp END)
WHERE input_source_id = NEW.input_source_id AND final_word = NEW.final_word;
END;

CREATE TRIGGER trg_word_event_summaries_update
AFTER UPDATE OF input_source_id, timestamp, final_word, was_corrected, duration_ms, event_source,
    classification_source, app_bundle_id ON word_events
WHEN NOT (OLD.id = NEW.id AND OLD.input_source_id IS NEW.input_source_id AND OLD.timestamp IS NEW.timestamp AND OLD.final_word IS NEW.final_word AND OLD.was_corrected IS NEW.was_corrected AND OLD.duration_ms IS NEW.duration_ms AND OLD.event_source IS NEW.event_source AND OLD.app_bundle_id IS NEW.app_bundle_id AND (OLD.classification_source IS NEW.classification_source OR (NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy'))) AND EXISTS (
    SELECT 1 FROM word_event_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
    UPDATE word_event_source_counts SET word_events = word_events - 1
    WHERE input_source_id = OLD.input_source_id AND OLD.input_source_id IS NOT NEW.input_source_id;
    INSERT INTO word_event_source_counts (input_source_id, word_events)
    SELECT NEW.input_source_id, 1
    WHERE NEW.input_source_id IS NOT NULL AND OLD.input_source_id IS NOT NEW.input_source_id
    ON CONFLICT(input_source_id) DO UPDATE SET word_events = word_events + 1;
    DELETE FROM word_event_hourly_words
    WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.id;
    INSERT OR REPLACE INTO word_event_hourly_words
        (input_source_id, timestamp, word_event_id, was_corrected, duration_ms, word_length)
    SELECT NEW.input_source_id, NEW.timestamp, NEW.id, NEW.was_corrected, NEW.duration_ms, LENGTH(NEW.final_word)
    WHERE NEW.input_source_id IS NOT NULL
      AND (NEW.event_source = 'passive'
           OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1'))
           OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect'))
      AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill');
END;

CREATE TRIGGER trg_word_corrected_counts_update
AFTER UPDATE OF final_word, was_corrected, event_source, classification_source, app_bundle_id
    ON word_events
WHEN ((OLD.was_corrected = 1 AND OLD.final_word IS NOT NULL AND ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill'))) OR (NEW.was_corrected = 1 AND NEW.final_word IS NOT NULL AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')))) AND NOT (OLD.id = NEW.id AND OLD.final_word IS NEW.final_word AND OLD.was_corrected IS NEW.was_corrected AND OLD.event_source IS NEW.event_source AND OLD.app_bundle_id IS NEW.app_bundle_id AND (OLD.classification_source IS NEW.classification_source OR (NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy'))) AND EXISTS (SELECT 1 FROM word_corrected_count_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
BEGIN
UPDATE word_corrected_counts SET corrected_words = corrected_words - 1
WHERE final_word = OLD.final_word AND (OLD.was_corrected = 1 AND OLD.final_word IS NOT NULL AND ((OLD.event_source = 'passive' OR (OLD.event_source = 'legacy' AND OLD.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (OLD.event_source IS NULL AND OLD.classification_source = 'legacy_detect')) AND (OLD.app_bundle_id IS NULL OR OLD.app_bundle_id != 'com.tarnwick.drill')));
DELETE FROM word_corrected_counts WHERE final_word = OLD.final_word AND corrected_words <= 0;
INSERT INTO word_corrected_counts (final_word, corrected_words)
SELECT NEW.final_word, 1 WHERE (NEW.was_corrected = 1 AND NEW.final_word IS NOT NULL AND ((NEW.event_source = 'passive' OR (NEW.event_source = 'legacy' AND NEW.classification_source IN ('legacy_detect', 'pipeline_v1')) OR (NEW.event_source IS NULL AND NEW.classification_source = 'legacy_detect')) AND (NEW.app_bundle_id IS NULL OR NEW.app_bundle_id != 'com.tarnwick.drill')))
ON CONFLICT(final_word) DO UPDATE SET corrected_words = corrected_words + 1;
END;

INSERT INTO "schema_migrations" ("identifier") VALUES ('v1');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v2');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v3_lastErrorRate');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v4_wordEventsIndex');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v5_lastConfidenceScore');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v6_currentStreak');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v7_inputSource');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v8_wasCorrectedIndex');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v9_excludedDomains');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v10_keystrokeCounts');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v11_misspellingDetection');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v12_keyStatsDailyIndex');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v13_drillSessionsOverhaul');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v14_realWordFlag');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v15_drillSessionTypeTimestampIndex');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v16_caseAwareKeyStats');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v17_key_stats_v2');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v18_learned_words_last_seen_date');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v19_flightTimeStats');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v20_query_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v21_inputSourceAnalysisTables');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v22_resetKeyStatsForCorrectCounting');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v23_inputSourceOnDailyStatsBursts');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v24_attributionEngine');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v25_insights');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v26_word_events_source_ts_index');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v27_purge_internal_capture_word_events');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v28_problem_word_query_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v29_drop_insight_tier_column');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v30_learned_words_removed_at');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v31_drill_sessions_type_targets_index');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v32_key_mastery_columns');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v33_bigram_mastery_columns');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v34_typing_intelligence_slice1');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v35_drill_rotation_cooldown');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v36_coaching_pipeline');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v37_normalize_non_native_characters');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v38_drop_insights_table');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v39_drill_target_metadata');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v40_problem_word_key_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v40_insight_unlock_platform');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v41_insight_pb_metrics_scope_fix');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v42_tab_load_regression_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v43_replay_privacy_retention');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v44_matched_language');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v45_overview_projection_read_model');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v46_typing_bursts_source_date_index');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v47_stage_classification');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v48_insight_share_events');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v49_focus_session_rollover_ratio');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v50_focus_session_concentration_cap');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v51_word_events_typing_domain');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v52_drill_attribution_celebrated_at');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v53_focus_session_cognitive_signals');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v54_bottleneck_focus');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v55_error_type_classification');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v56_classification_source');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v57_key_stat_per_error_type');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v58_curriculum_sessions_cleanup_stale_empty');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v59_repair_pipeline_word_event_timestamps');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v60_purge_single_char_word_mastery');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v61_weekly_reports_source_key');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v62_insights_startup_covering_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v63_keyboard_time_cost_covering_index');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v64_pathology_class_on_letter_transitions');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v65_letter_trigrams_table');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v68_pathology_mastery');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v69_key_stat_modifier_flags');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v70_key_stat_pathology');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v71_letter_transitions_motor_chip_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v72_layout_resolution_log');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v73_classifier_versioning_coverage');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v74_drill_writeback_aggregation_recompute');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v75_transfer_test_window_rationale');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v77_bottleneck_focus_arc_columns');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v78_drill_sessions_quality');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v79_pathology_mastery_error_rate_snapshot');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v80_curriculum_step_projected_lift_display');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v81_curriculum_completion_observer_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v82_clear_stale_word_transfer_followups');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v83_remove_nonreal_word_mastery_candidates');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v84_cwe_stage_3a_predicates');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v85_cwe_stage_1_retry_state_and_historical_lock');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v86_cwe_stage_2_pipeline_v1_dedupe');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v87_cwe_stage_4_daily_stats_rescore');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v88_database_install_identity');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v89_training_exercise_format');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v90_trigram_target_type_checks');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v91_training_mistype_evidence_revisions');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v92_drop_unused_word_event_indexes');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v93_word_event_summaries');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v94_drill_sessions_completion_reason');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v95_drill_word_summaries');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v96_overview_words');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v97_correction_time_summaries');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v98_curriculum_sessions_input_source');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v99_key_error_type_page_totals');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v100_spelling_flag_updates_in_place');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v101_mistype_revision_on_its_columns');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v102_word_corrected_counts');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v103_typing_bursts_end_index');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v104_insight_aggregates_after_spelling_repairs');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v105_rollover_evidence_pages');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v106_weakness_tally_days');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v107_mistype_revision_recent_rows');
INSERT INTO "schema_migrations" ("identifier") VALUES ('v108_summaries_skip_unread_classification_source');
INSERT INTO "sqlite_sequence" ("name", "seq") VALUES ('transfer_tests', 0);
INSERT INTO "sqlite_sequence" ("name", "seq") VALUES ('curriculum_steps', 0);
INSERT INTO "sqlite_sequence" ("name", "seq") VALUES ('bottleneck_focus', 0);
INSERT INTO "settings" ("key", "value") VALUES ('replay_retention_last_cleanup_ms', CAST(:now_ms AS TEXT));
INSERT INTO "settings" ("key", "value") VALUES ('word_event_summaries_ready', '1');
INSERT INTO "settings" ("key", "value") VALUES ('drill_word_summaries_ready', '1');
INSERT INTO "settings" ("key", "value") VALUES ('overview_words_ready', '1');
INSERT INTO "settings" ("key", "value") VALUES ('correction_time_summaries_ready', '1');
INSERT INTO "settings" ("key", "value") VALUES ('word_corrected_counts_ready', '1');
INSERT INTO "schema_migration_timestamps" ("identifier", "applied_at_ms") VALUES ('v57_key_stat_per_error_type', :now_ms);
INSERT INTO "cwe_runtime_contracts" ("key", "value", "updated_ms") VALUES ('cwe_historical_provenance_locked', '1', :now_ms);
INSERT INTO "data_repairs" ("id", "repair_kind", "repair_version", "started_ms", "finished_ms", "status", "merged_count", "deleted_count", "skipped_ambiguous_count", "skipped_missing_count", "failed_count", "last_processed_id", "db_instance_id", "notes") VALUES (1, 'pipeline_v1_dedupe', 1, :now_ms, :now_ms, 'complete_all_runnable_pairs', 0, 0, 0, 0, 0, NULL, NULL, 'no runnable pairs');
INSERT INTO "word_event_summary_fill" ("id", "filled_through_id", "fill_ceiling_id") VALUES (1, 0, 0);
INSERT INTO "drill_word_summary_fill" ("id", "filled_through_id", "fill_ceiling_id") VALUES (1, 0, 0);
INSERT INTO "overview_burst_bound" ("id", "longest_ms") VALUES (1, 0);
INSERT INTO "overview_word_fill" ("id", "filled_through_id", "fill_ceiling_id") VALUES (1, 0, 0);
INSERT INTO "correction_time_fill" ("id", "filled_through_id", "fill_ceiling_id") VALUES (1, 0, 0);
INSERT INTO "word_corrected_count_fill" ("id", "filled_through_id", "fill_ceiling_id") VALUES (1, 0, 0);
