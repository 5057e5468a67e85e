#include "models/migrations/AppMigrations.hpp"

#include <sqlite3.h>

#include <utility>

#include "diagnostics/CaughtError.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"
#include "models/migrations/NewDatabaseSchema.hpp"

namespace tarnwick {

namespace {

namespace body = migration_bodies;

// Every body runs with foreign-key enforcement off; what it leaves behind is
// checked whole before the migration commits.
DatabaseMigrator::Migration withForeignKeyCheck(std::function<void(Connection&)> migrationBody) {
    return [migrationBody = std::move(migrationBody)](Connection& db) {
        migrationBody(db);
        auto violations = db.prepare("PRAGMA foreign_key_check");
        if (violations.step()) {
            throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                                "FOREIGN KEY constraint failed in table " + violations.columnText(0));
        }
    };
}

// Switches enforcement off for the run (the engine ignores the switch inside a
// transaction) and restores it afterwards.
template <typename Run>
void withForeignKeysOff(Connection& connection, Run&& run) {
    const bool enforced = connection.fetchOne<bool>("PRAGMA foreign_keys").value_or(false);
    if (enforced) connection.execute("PRAGMA foreign_keys = OFF");
    try {
        run();
    } catch (...) {
        if (enforced) connection.execute("PRAGMA foreign_keys = ON");
        throw;
    }
    if (enforced) connection.execute("PRAGMA foreign_keys = ON");
}

// Makes a new database at the schema the migrations end at, in one step,
// when the compiled-in script records exactly the migrations `migrator` holds.
// False, with the database left as it was, when it does not: the migrations
// run one by one then.
bool madeAtCurrentSchema(Connection& connection, const DatabaseMigrator& migrator) {
    // The install identity is written before the migrations run: a new
    // database may hold its table already, which the script keeps.
    const auto others = connection.fetchOne<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE tbl_name IS NOT 'local_install_identity'");
    if (others.value_or(1) != 0) return false;
    connection.execute("BEGIN IMMEDIATE TRANSACTION");
    try {
        NewDatabaseSchema::apply(connection, NewDatabaseSchema::script(), migration_support::nowMilliseconds());
        if (DatabaseMigrator::appliedIdentifiers(connection) != migrator.identifiers()) {
            connection.execute("ROLLBACK TRANSACTION");
            return false;
        }
        connection.execute("COMMIT TRANSACTION");
        return true;
    } catch (const DatabaseError& error) {
        logCaughtError("app_migrations.new_database_schema", error);
        if (!connection.isAutocommit()) connection.execute("ROLLBACK TRANSACTION");
        return false;
    }
}

}  // namespace

void AppMigrations::registerMigrations(DatabaseMigrator& migrator, WordSetProvider wordSets) {
    using Body = void (*)(Connection&);
    const auto add = [&migrator](const char* identifier, std::function<void(Connection&)> migrationBody) {
        migrator.registerMigration(identifier, withForeignKeyCheck(std::move(migrationBody)));
    };
    // The order of this list is the order of application; it is not numeric.
    const std::pair<const char*, Body> before14[] = {
        {"v1", body::v1},
        {"v2", body::v2},
        {"v3_lastErrorRate", body::v3_lastErrorRate},
        {"v4_wordEventsIndex", body::v4_wordEventsIndex},
        {"v5_lastConfidenceScore", body::v5_lastConfidenceScore},
        {"v6_currentStreak", body::v6_currentStreak},
        {"v7_inputSource", body::v7_inputSource},
        {"v8_wasCorrectedIndex", body::v8_wasCorrectedIndex},
        {"v9_excludedDomains", body::v9_excludedDomains},
        {"v10_keystrokeCounts", body::v10_keystrokeCounts},
        {"v11_misspellingDetection", body::v11_misspellingDetection},
        {"v12_keyStatsDailyIndex", body::v12_keyStatsDailyIndex},
        {"v13_drillSessionsOverhaul", body::v13_drillSessionsOverhaul},
    };
    for (const auto& [identifier, migrationBody] : before14) add(identifier, migrationBody);
    add("v14_realWordFlag", [wordSets](Connection& db) { body::v14_realWordFlag(db, wordSets); });
    const std::pair<const char*, Body> after14[] = {
        {"v15_drillSessionTypeTimestampIndex", body::v15_drillSessionTypeTimestampIndex},
        {"v16_caseAwareKeyStats", body::v16_caseAwareKeyStats},
        {"v17_key_stats_v2", body::v17_key_stats_v2},
        {"v18_learned_words_last_seen_date", body::v18_learned_words_last_seen_date},
        {"v19_flightTimeStats", body::v19_flightTimeStats},
        {"v20_query_indexes", body::v20_query_indexes},
        {"v21_inputSourceAnalysisTables", body::v21_inputSourceAnalysisTables},
        {"v22_resetKeyStatsForCorrectCounting", body::v22_resetKeyStatsForCorrectCounting},
        {"v23_inputSourceOnDailyStatsBursts", body::v23_inputSourceOnDailyStatsBursts},
        {"v24_attributionEngine", body::v24_attributionEngine},
        {"v25_insights", body::v25_insights},
        {"v26_word_events_source_ts_index", body::v26_word_events_source_ts_index},
        {"v27_purge_internal_capture_word_events", body::v27_purge_internal_capture_word_events},
        {"v28_problem_word_query_indexes", body::v28_problem_word_query_indexes},
        {"v29_drop_insight_tier_column", body::v29_drop_insight_tier_column},
        {"v30_learned_words_removed_at", body::v30_learned_words_removed_at},
        {"v31_drill_sessions_type_targets_index", body::v31_drill_sessions_type_targets_index},
        {"v32_key_mastery_columns", body::v32_key_mastery_columns},
        {"v33_bigram_mastery_columns", body::v33_bigram_mastery_columns},
        {"v34_typing_intelligence_slice1", body::v34_typing_intelligence_slice1},
        {"v35_drill_rotation_cooldown", body::v35_drill_rotation_cooldown},
        {"v36_coaching_pipeline", body::v36_coaching_pipeline},
        {"v37_normalize_non_native_characters", body::v37_normalize_non_native_characters},
        {"v38_drop_insights_table", body::v38_drop_insights_table},
        {"v39_drill_target_metadata", body::v39_drill_target_metadata},
        {"v40_problem_word_key_indexes", body::v40_problem_word_key_indexes},
        {"v40_insight_unlock_platform", body::v40_insight_unlock_platform},
        {"v41_insight_pb_metrics_scope_fix", body::v41_insight_pb_metrics_scope_fix},
        {"v42_tab_load_regression_indexes", body::v42_tab_load_regression_indexes},
        {"v43_replay_privacy_retention", body::v43_replay_privacy_retention},
        {"v44_matched_language", body::v44_matched_language},
        {"v45_overview_projection_read_model", body::v45_overview_projection_read_model},
        {"v46_typing_bursts_source_date_index", body::v46_typing_bursts_source_date_index},
        {"v47_stage_classification", body::v47_stage_classification},
        {"v48_insight_share_events", body::v48_insight_share_events},
        {"v49_focus_session_rollover_ratio", body::v49_focus_session_rollover_ratio},
        {"v50_focus_session_concentration_cap", body::v50_focus_session_concentration_cap},
        {"v51_word_events_typing_domain", body::v51_word_events_typing_domain},
        {"v52_drill_attribution_celebrated_at", body::v52_drill_attribution_celebrated_at},
        {"v53_focus_session_cognitive_signals", body::v53_focus_session_cognitive_signals},
        {"v54_bottleneck_focus", body::v54_bottleneck_focus},
        {"v55_error_type_classification", body::v55_error_type_classification},
        {"v56_classification_source", body::v56_classification_source},
        {"v57_key_stat_per_error_type", body::v57_key_stat_per_error_type},
        {"v58_curriculum_sessions_cleanup_stale_empty", body::v58_curriculum_sessions_cleanup_stale_empty},
        {"v59_repair_pipeline_word_event_timestamps", body::v59_repair_pipeline_word_event_timestamps},
        {"v60_purge_single_char_word_mastery", body::v60_purge_single_char_word_mastery},
        {"v61_weekly_reports_source_key", body::v61_weekly_reports_source_key},
        {"v62_insights_startup_covering_indexes", body::v62_insights_startup_covering_indexes},
        {"v63_keyboard_time_cost_covering_index", body::v63_keyboard_time_cost_covering_index},
        {"v64_pathology_class_on_letter_transitions", body::v64_pathology_class_on_letter_transitions},
        {"v65_letter_trigrams_table", body::v65_letter_trigrams_table},
        {"v68_pathology_mastery", body::v68_pathology_mastery},
        {"v69_key_stat_modifier_flags", body::v69_key_stat_modifier_flags},
        {"v70_key_stat_pathology", body::v70_key_stat_pathology},
        {"v71_letter_transitions_motor_chip_indexes", body::v71_letter_transitions_motor_chip_indexes},
        {"v72_layout_resolution_log", body::v72_layout_resolution_log},
        {"v73_classifier_versioning_coverage", body::v73_classifier_versioning_coverage},
        {"v74_drill_writeback_aggregation_recompute", body::v74_drill_writeback_aggregation_recompute},
        {"v75_transfer_test_window_rationale", body::v75_transfer_test_window_rationale},
        {"v77_bottleneck_focus_arc_columns", body::v77_bottleneck_focus_arc_columns},
        {"v78_drill_sessions_quality", body::v78_drill_sessions_quality},
        {"v79_pathology_mastery_error_rate_snapshot", body::v79_pathology_mastery_error_rate_snapshot},
        {"v80_curriculum_step_projected_lift_display", body::v80_curriculum_step_projected_lift_display},
        {"v81_curriculum_completion_observer_indexes", body::v81_curriculum_completion_observer_indexes},
        {"v82_clear_stale_word_transfer_followups", body::v82_clear_stale_word_transfer_followups},
        {"v83_remove_nonreal_word_mastery_candidates", body::v83_remove_nonreal_word_mastery_candidates},
        {"v84_cwe_stage_3a_predicates", body::v84_cwe_stage_3a_predicates},
        {"v85_cwe_stage_1_retry_state_and_historical_lock", body::v85_cwe_stage_1_retry_state_and_historical_lock},
        {"v86_cwe_stage_2_pipeline_v1_dedupe", body::v86_cwe_stage_2_pipeline_v1_dedupe},
        {"v87_cwe_stage_4_daily_stats_rescore", body::v87_cwe_stage_4_daily_stats_rescore},
        {"v88_database_install_identity", body::v88_database_install_identity},
        {"v89_training_exercise_format", body::v89_training_exercise_format},
        {"v90_trigram_target_type_checks", body::v90_trigram_target_type_checks},
        {"v91_training_mistype_evidence_revisions", body::v91_training_mistype_evidence_revisions},
        {"v92_drop_unused_word_event_indexes", body::v92_drop_unused_word_event_indexes},
        {"v93_word_event_summaries", body::v93_word_event_summaries},
        {"v94_drill_sessions_completion_reason", body::v94_drill_sessions_completion_reason},
        {"v95_drill_word_summaries", body::v95_drill_word_summaries},
        {"v96_overview_words", body::v96_overview_words},
        {"v97_correction_time_summaries", body::v97_correction_time_summaries},
        {"v98_curriculum_sessions_input_source", body::v98_curriculum_sessions_input_source},
        {"v99_key_error_type_page_totals", body::v99_key_error_type_page_totals},
        {"v100_spelling_flag_updates_in_place", body::v100_spelling_flag_updates_in_place},
        {"v101_mistype_revision_on_its_columns", body::v101_mistype_revision_on_its_columns},
        {"v102_word_corrected_counts", body::v102_word_corrected_counts},
        {"v103_typing_bursts_end_index", body::v103_typing_bursts_end_index},
        {"v104_insight_aggregates_after_spelling_repairs", body::v104_insight_aggregates_after_spelling_repairs},
        {"v105_rollover_evidence_pages", body::v105_rollover_evidence_pages},
        {"v106_weakness_tally_days", body::v106_weakness_tally_days},
        {"v107_mistype_revision_recent_rows", body::v107_mistype_revision_recent_rows},
        {"v108_summaries_skip_unread_classification_source", body::v108_summaries_skip_unread_classification_source},
    };
    for (const auto& [identifier, migrationBody] : after14) add(identifier, migrationBody);
}

void AppMigrations::migrate(DatabasePool& pool, const DatabaseMigrator& migrator) {
    pool.writeWithoutTransaction([&](Connection& writer) { migrate(writer, migrator); });
}

void AppMigrations::migrate(Connection& connection, const DatabaseMigrator& migrator, std::size_t count) {
    // Data repairs and index builds scan whole tables several times; a larger
    // page cache for the run keeps them from re-reading (and decrypting) pages.
    const auto cacheSize = connection.fetchOne<std::int64_t>("PRAGMA cache_size").value_or(-2000);
    connection.execute("PRAGMA cache_size = -65536");
    try {
        withForeignKeysOff(connection, [&] {
            if (count >= migrator.identifiers().size() && madeAtCurrentSchema(connection, migrator)) return;
            migrator.migrate(connection, count);
        });
    } catch (...) {
        connection.execute("PRAGMA cache_size = " + std::to_string(cacheSize));
        throw;
    }
    connection.execute("PRAGMA cache_size = " + std::to_string(cacheSize));
}

void AppMigrations::install(DatabaseManager::Dependencies& dependencies, WordSetProvider wordSets) {
    dependencies.registerMigrations = [wordSets = std::move(wordSets)](DatabaseMigrator& migrator) {
        registerMigrations(migrator, wordSets);
    };
    dependencies.applyMigrations = [](DatabasePool& pool, const DatabaseMigrator& migrator) {
        migrate(pool, migrator);
    };
}

}  // namespace tarnwick
