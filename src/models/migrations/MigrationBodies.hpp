#pragma once

#include "models/migrations/AppMigrations.hpp"

// The bodies of the schema migrations, one function per migration, named after
// its identifier. Each runs inside its migration's transaction.
namespace tarnwick {
class Connection;
}

namespace tarnwick::migration_bodies {

// Base schema and early alterations.
void v1(Connection& db);
void v2(Connection& db);
void v3_lastErrorRate(Connection& db);
void v4_wordEventsIndex(Connection& db);
void v5_lastConfidenceScore(Connection& db);
void v6_currentStreak(Connection& db);
void v7_inputSource(Connection& db);
void v8_wasCorrectedIndex(Connection& db);
void v9_excludedDomains(Connection& db);
void v10_keystrokeCounts(Connection& db);
void v11_misspellingDetection(Connection& db);
void v12_keyStatsDailyIndex(Connection& db);
void v13_drillSessionsOverhaul(Connection& db);
void v14_realWordFlag(Connection& db, const AppMigrations::WordSetProvider& wordSets);
void v15_drillSessionTypeTimestampIndex(Connection& db);
void v16_caseAwareKeyStats(Connection& db);

// Per-input-source statistics.
void v17_key_stats_v2(Connection& db);
void v18_learned_words_last_seen_date(Connection& db);
void v19_flightTimeStats(Connection& db);
void v20_query_indexes(Connection& db);
void v21_inputSourceAnalysisTables(Connection& db);
void v22_resetKeyStatsForCorrectCounting(Connection& db);
void v23_inputSourceOnDailyStatsBursts(Connection& db);

// Drill attribution, insights, purge, indexes; mastery and coaching schema.
void v24_attributionEngine(Connection& db);
void v25_insights(Connection& db);
void v26_word_events_source_ts_index(Connection& db);
void v27_purge_internal_capture_word_events(Connection& db);
void v28_problem_word_query_indexes(Connection& db);
void v29_drop_insight_tier_column(Connection& db);
void v30_learned_words_removed_at(Connection& db);
void v31_drill_sessions_type_targets_index(Connection& db);
void v32_key_mastery_columns(Connection& db);
void v33_bigram_mastery_columns(Connection& db);
void v34_typing_intelligence_slice1(Connection& db);
void v35_drill_rotation_cooldown(Connection& db);
void v36_coaching_pipeline(Connection& db);

// Folding of non-native key characters.
void v37_normalize_non_native_characters(Connection& db);

// Insight platform, projection read model, read indexes.
void v38_drop_insights_table(Connection& db);
void v39_drill_target_metadata(Connection& db);
void v40_problem_word_key_indexes(Connection& db);
void v40_insight_unlock_platform(Connection& db);
void v41_insight_pb_metrics_scope_fix(Connection& db);
void v42_tab_load_regression_indexes(Connection& db);
void v43_replay_privacy_retention(Connection& db);
void v44_matched_language(Connection& db);
void v45_overview_projection_read_model(Connection& db);
void v46_typing_bursts_source_date_index(Connection& db);

// Stages, bottleneck focus, error kinds, migration time stamps.
void v47_stage_classification(Connection& db);
void v48_insight_share_events(Connection& db);
void v49_focus_session_rollover_ratio(Connection& db);
void v50_focus_session_concentration_cap(Connection& db);
void v51_word_events_typing_domain(Connection& db);
void v52_drill_attribution_celebrated_at(Connection& db);
void v53_focus_session_cognitive_signals(Connection& db);
void v54_bottleneck_focus(Connection& db);
void v55_error_type_classification(Connection& db);
void v56_classification_source(Connection& db);
void v57_key_stat_per_error_type(Connection& db);

// Repairs, covering indexes, motor-pathology schema.
void v58_curriculum_sessions_cleanup_stale_empty(Connection& db);
void v59_repair_pipeline_word_event_timestamps(Connection& db);
void v60_purge_single_char_word_mastery(Connection& db);
void v61_weekly_reports_source_key(Connection& db);
void v62_insights_startup_covering_indexes(Connection& db);
void v63_keyboard_time_cost_covering_index(Connection& db);
void v64_pathology_class_on_letter_transitions(Connection& db);
void v65_letter_trigrams_table(Connection& db);
void v68_pathology_mastery(Connection& db);
void v69_key_stat_modifier_flags(Connection& db);
void v70_key_stat_pathology(Connection& db);
void v71_letter_transitions_motor_chip_indexes(Connection& db);
void v72_layout_resolution_log(Connection& db);
void v73_classifier_versioning_coverage(Connection& db);

// Drill write-back recompute.
void v74_drill_writeback_aggregation_recompute(Connection& db);

// Curriculum, transfer-test and word-mastery repairs.
void v75_transfer_test_window_rationale(Connection& db);
void v77_bottleneck_focus_arc_columns(Connection& db);
void v78_drill_sessions_quality(Connection& db);
void v79_pathology_mastery_error_rate_snapshot(Connection& db);
void v80_curriculum_step_projected_lift_display(Connection& db);
void v81_curriculum_completion_observer_indexes(Connection& db);
void v82_clear_stale_word_transfer_followups(Connection& db);
void v83_remove_nonreal_word_mastery_candidates(Connection& db);

// Word-event provenance and its repairs.
void v84_cwe_stage_3a_predicates(Connection& db);
void v85_cwe_stage_1_retry_state_and_historical_lock(Connection& db);
void v86_cwe_stage_2_pipeline_v1_dedupe(Connection& db);
void v87_cwe_stage_4_daily_stats_rescore(Connection& db);

// Install identity, exercise formats, constrained rebuilds, mistype revisions.
void v88_database_install_identity(Connection& db);
void v89_training_exercise_format(Connection& db);
void v90_trigram_target_type_checks(Connection& db);
void v91_training_mistype_evidence_revisions(Connection& db);
void v92_drop_unused_word_event_indexes(Connection& db);
void v93_word_event_summaries(Connection& db);
void v94_drill_sessions_completion_reason(Connection& db);

// Per-word summaries for the drill texts' reads.
void v95_drill_word_summaries(Connection& db);

// The overview's narrow copy of the words.
void v96_overview_words(Connection& db);

// The time lost to corrections' summaries.
void v97_correction_time_summaries(Connection& db);

// The input source a curriculum session was planned for.
void v98_curriculum_sessions_input_source(Connection& db);

// The per-key error kinds of the words older than the counters, per page.
void v99_key_error_type_page_totals(Connection& db);

// A change of only the words' spelling flags adjusts their summaries in place.
void v100_spelling_flag_updates_in_place(Connection& db);

// The mistype revision rises only with the columns of the mistype pairs.
void v101_mistype_revision_on_its_columns(Connection& db);

// Each stored word's corrected passive rows.
void v102_word_corrected_counts(Connection& db);

// An index of the bursts by their end.
void v103_typing_bursts_end_index(Connection& db);
void v104_insight_aggregates_after_spelling_repairs(Connection& db);

// The rollover evidence kept per page of word ids.
void v105_rollover_evidence_pages(Connection& db);

// The weakness tally kept per source and day.
void v106_weakness_tally_days(Connection& db);

// The mistype revision raised by updates of recent rows only.
void v107_mistype_revision_recent_rows(Connection& db);
void v108_summaries_skip_unread_classification_source(Connection& db);

}  // namespace tarnwick::migration_bodies
