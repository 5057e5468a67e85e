#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "models/migrations/MigrationSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// 2024-03-04 12:00:00 UTC.
constexpr long long kNoonMs = 1709553600000;

struct Expectation {
    const char* query;
    std::string expected;
};

// Databases stopped at an early version, with a few rows, migrate to the end
// and come out as the arithmetic of each migration says.
class MigrationFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        pinLocalTimeZoneToUtc();
    }

    static void expectRows(MigratedDatabase& database, const std::vector<Expectation>& expectations) {
        for (const auto& [query, expected] : expectations) {
            EXPECT_EQ(database.row(query), expected) << query;
        }
    }
    static std::string at(long long offsetMs) { return std::to_string(kNoonMs + offsetMs); }
};

TEST_F(MigrationFixtureTest, DatabaseAtV2) {
    MigratedDatabase database;
    database.migrateThrough("v2");
    database.db().execute(R"sql(
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, intended_keys) VALUES
    (1, 1709553600000, 'com.example.editor', 'teh', 'the', 1, '["t","h","e"]'),
    (2, 1709553601000, 'com.example.editor', 'the', 'the', 0, '["t","h","e"]'),
    (3, 1709553602000, 'com.example.editor', 'The', 'The', 0, '["t","h","e"]'),
    (4, 1709553603000, 'com.example.editor', 'xyzzy', 'xyzzy', 0, '["x","y","z","z","y"]'),
    (5, 1709553604000, 'com.tarnwick.drill', 'cat', 'cat', 0, '["c","a","t"]'),
    (6, 1709553605000, 'com.tarnwick.app', 'hello', 'hello', 0, '["h"]');
INSERT INTO word_events (id, timestamp, first_attempt, final_word)
VALUES (7, CAST(strftime('%s', 'now') AS INTEGER) * 1000, 'new', 'new');
INSERT INTO keystroke_replay (word_event_id, keystroke_sequence) VALUES (6, '[]'), (2, '[]'), (7, '[]');
INSERT INTO error_patterns (word_event_id, error_type, first_attempt, final_word) VALUES (6, 'x', 'a', 'b');
INSERT INTO key_stats (key_char, total_presses, correct_presses, confidence_score, avg_press_duration_ms) VALUES
    ('e', 10, 3, 0.3, 100.0), ('t', 0, 0, 0.0, NULL), ('x', -5, 2, 0.0, 80.0);
INSERT INTO letter_transitions (from_char, to_char, error_count, total_count) VALUES ('t', 'h', 1, 5);
INSERT INTO finger_stats (finger_id, finger_name, total_presses) VALUES (1, 'left index', 7);
INSERT INTO daily_stats (date, total_words) VALUES ('2024-03-04', 5);
INSERT INTO drill_sessions (timestamp, words_practiced) VALUES (1, 3);
INSERT INTO personal_bests (metric, value) VALUES ('wpm', 88.5);
)sql");
    database.migrateAll();
    expectRows(database, {
        // v14 flags real words by their lower-case form; v17 carries the recount.
        {"SELECT group_concat(id || ':' || is_real_word, ' ') FROM (SELECT * FROM word_events ORDER BY id)",
         "1:1 2:1 3:1 4:0 5:1 7:0"},
        {"SELECT * FROM key_stats WHERE key_char = 'e'", "e|10|2|0.2|100.0|NULL|NULL|NULL|NULL"},
        {"SELECT correct_presses, confidence_score FROM key_stats WHERE key_char = 't'", "3|0.0"},
        {"SELECT keycode, input_source_id, total_presses, correct_presses, confidence_score, avg_press_duration_ms "
         "FROM key_stats_v2 WHERE key_char = 'e'",
         "-1|unknown|10|2|0.2|100.0"},
        {"SELECT total_presses, correct_presses, confidence_score, avg_press_duration_ms FROM key_stats_v2 "
         "WHERE key_char = 't'",
         "0|0|0.0|0.0"},
        {"SELECT total_presses, correct_presses FROM key_stats_v2 WHERE key_char = 'x'", "0|0"},
        // v21 tags old transitions 'unknown', v23 removes them.
        {"SELECT COUNT(*) FROM letter_transitions", "0"},
        {"SELECT finger_id, input_source_id, finger_name, total_presses FROM finger_stats", "1|unknown|left index|7"},
        {"SELECT date, input_source_id, total_words FROM daily_stats", "2024-03-04||5"},
        {"SELECT COUNT(*) FROM drill_sessions", "0"},
        {"SELECT metric, value FROM personal_bests", "wpm|88.5"},
        // v27 purges the application's own words with their dependents.
        {"SELECT COUNT(*) FROM word_events WHERE id = 6", "0"},
        {"SELECT COUNT(*) FROM error_patterns", "0"},
        // v43 keeps only the replays of the last 30 days.
        {"SELECT group_concat(word_event_id) FROM keystroke_replay", "7"},
        {"SELECT group_concat(id || ':' || event_source, ' ') FROM (SELECT * FROM word_events ORDER BY id)",
         "1:legacy 2:legacy 3:legacy 4:legacy 5:drill 7:legacy"},
        {"SELECT COUNT(*) FROM settings WHERE key = 'replay_retention_last_cleanup_ms' AND CAST(value AS INTEGER) > 0", "1"},
        {"SELECT identifier FROM schema_migration_timestamps", "v57_key_stat_per_error_type"},
        {"SELECT value FROM cwe_runtime_contracts WHERE key = 'cwe_historical_provenance_locked'", "1"},
        {"SELECT repair_kind, repair_version, status, notes, finished_ms IS NOT NULL, last_processed_id FROM data_repairs",
         "pipeline_v1_dedupe|1|complete_all_runnable_pairs|no runnable pairs|1|NULL"},
        {"SELECT COUNT(*) FROM mistype_evidence_revisions", "0"},
    });
}

TEST_F(MigrationFixtureTest, DatabaseAtV13WithoutAWordList) {
    MigratedDatabase database([] { return std::optional<AppMigrations::WordSet>(); });
    database.migrateThrough("v13_drillSessionsOverhaul");
    database.db().execute(R"sql(
INSERT INTO key_stats (key_char, total_presses, correct_presses, confidence_score, avg_press_duration_ms, last_updated,
                       last_confidence_score, keycode, input_source_id) VALUES
    ('a', 10, 14, 0.0, 50.0, 7, 0.5, 0, ''),
    ('b', 0, 0, 0.0, NULL, NULL, NULL, NULL, 'US'),
    ('c', -3, -1, 0.0, 20.0, NULL, NULL, 8, NULL);
INSERT INTO key_stats_daily (date, keycode, input_source_id, total_presses, correct_presses) VALUES
    ('2024-03-04', 0, 'US', 5, 4);
INSERT INTO learned_words (word, first_seen_date) VALUES ('zebra', '2024-03-01');
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, input_source_id,
                         intended_keys) VALUES
    (1, 1709553600000, 'com.example.editor', 'a', 'a', 0, 'US', '["a"]'),
    (2, 1709553601000, 'com.example.editor', 'b', 'b', 1, 'US', '["b"]'),
    (3, 1709553602000, 'com.example.editor', 'c', 'c', 1, 'DE', '["c"]'),
    (4, 1709553603000, 'com.example.editor', 'd', 'd', 0, '', NULL);
INSERT INTO error_patterns (word_event_id, error_type, first_attempt, final_word) VALUES (2, 'substitution', 'b', 'b');
INSERT INTO daily_stats (date, total_words) VALUES ('2024-03-04', 4), ('2024-03-05', 0);
INSERT INTO typing_bursts (id, date, start_ts, end_ts, char_count, wpm) VALUES
    (1, '2024-03-04', 1709553600000, 1709553602000, 3, 40.0),
    (2, '2024-03-05', 1709640000000, 1709640001000, 1, 10.0);
INSERT INTO drill_sessions (timestamp, drill_type, targets, duration_ms, total_words, correct_words, accuracy_pct, wpm,
                            baseline_accuracy, improvement_pct) VALUES
    (1, 'fingerDrill', 'f', 1, 1, 1, 1.0, 1.0, 1.0, 0.0),
    (2, 'warmup', 'w', 1, 1, 1, 1.0, 1.0, 1.0, 0.0);
)sql");
    database.migrateAll();
    expectRows(database, {
        // Without a word list v14 leaves the key statistics as they were.
        {"SELECT correct_presses FROM key_stats WHERE key_char = 'a'", "14"},
        {"SELECT COUNT(*) FROM word_events WHERE is_real_word = 1", "0"},
        // v17: correct clamped to total, negatives counted as 0, missing sources 'unknown'.
        {"SELECT keycode, input_source_id, total_presses, correct_presses, confidence_score, avg_press_duration_ms, "
         "last_updated, last_confidence_score FROM key_stats_v2 WHERE key_char = 'a'",
         "0|unknown|10|10|1.0|50.0|7|0.5"},
        {"SELECT keycode, input_source_id, confidence_score, avg_press_duration_ms FROM key_stats_v2 "
         "WHERE key_char = 'b'",
         "-1|US|0.0|0.0"},
        {"SELECT keycode, input_source_id, total_presses, correct_presses FROM key_stats_v2 WHERE key_char = 'c'",
         "8|unknown|0|0"},
        // v19 rebuild: key_char '' and zero flight sums.
        {"SELECT date, keycode, input_source_id, key_char, total_presses, correct_presses, sum_squared_flight_ms, "
         "sum_flight_ms, flight_count FROM key_stats_daily",
         "2024-03-04|0|US||5|4|0.0|0.0|0"},
        {"SELECT last_seen_date, removed_at FROM learned_words", "2024-03-01|NULL"},
        // v23: the day's dominant source; none for a day without sourced events.
        {"SELECT group_concat(date || '=' || input_source_id, ' ') FROM (SELECT * FROM daily_stats ORDER BY date)", "2024-03-04=US 2024-03-05="},
        {"SELECT group_concat(id || '=' || input_source_id, ' ') FROM (SELECT * FROM typing_bursts ORDER BY id)", "1=US 2="},
        {"SELECT COUNT(*) FROM error_patterns", "0"},
        {"SELECT group_concat(drill_type || '=' || drill_format, ' ') FROM (SELECT * FROM drill_sessions ORDER BY id)",
         "fingerDrill=gauntlet warmup=classic"},
        // v91 seeds one revision per source with corrected words.
        {"SELECT group_concat(input_source_id || '=' || revision, ' ') FROM (SELECT * FROM mistype_evidence_revisions ORDER BY input_source_id)",
         "DE=1 US=1"},
    });
}

TEST_F(MigrationFixtureTest, DatabaseAtV36) {
    MigratedDatabase database;
    database.migrateThrough("v36_coaching_pipeline");
    const long long now = migration_support::nowMilliseconds();
    database.db().execute(R"sql(
INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, total_presses, correct_presses, confidence_score,
                          avg_press_duration_ms, last_updated, sum_squared_flight_ms, sum_flight_ms, flight_count,
                          mastery_score, ema_flight_ms, recent_mastery, last_mastery_compute) VALUES
    (0, 'US', 'A', 4, 3, 0.75, 100.0, 10, 40.0, 20.0, 2, 0.5, 11.0, 0.4, NULL),
    (0, 'US', 'a', 6, 6, 1.0, 50.0, 20, 60.0, 30.0, 3, 0.9, 12.0, 0.8, 99),
    (0, 'US', 's', 2, 2, 1.0, 10.0, 1, 0, 0, 0, 0, NULL, 0, NULL),
    (50, 'US', 'ж', 2, 2, 1.0, 10.0, 1, 0, 0, 0, 0, NULL, 0, NULL),
    (1, 'DE', 'ß', 2, 1, 0.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, correct_presses) VALUES
    ('2024-03-04', 0, NULL, 'A', 2, 1),
    ('2024-03-04', 0, NULL, 'å', 3, 3),
    ('2024-03-04', 0, NULL, 'a', 1, 1);
INSERT INTO letter_transitions (from_char, to_char, input_source_id, error_count, total_count, error_rate,
                                last_updated, sum_flight_ms, sum_squared_flight_ms, flight_count) VALUES
    ('å', 'b', 'US', 1, 4, 0.25, 30, 10.0, 100.0, 1),
    ('ø', '∫', 'US', 0, 2, 0.0, NULL, NULL, NULL, NULL),
    ('a', 'b', 'US', 1, 6, 0.16, 20, 20.0, 200.0, 2),
    ('A', 'b', 'US', 1, 1, 1.0, 1, 0, 0, 0);
INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, error_count, total_count) VALUES
    ('2024-03-04', 'å', 'b', 'US', 1, 2);
INSERT INTO word_events (timestamp, app_bundle_id, first_attempt, final_word, was_corrected, input_source_id,
                         is_real_word) VALUES
    (1709553600000, 'com.example.editor', 'ok', 'ok', 0, 'US', 1),
    (1709553601000, 'com.example.editor', 'hello', 'hello', 0, 'US', 1),
    (1709553602000, 'com.tarnwick.drill', 'drillonly', 'drillonly', 0, 'US', 1);
INSERT INTO learned_words (word, first_seen_date, learned_at) VALUES ('é', '2024-03-01', 5);
INSERT INTO user_word_mastery (word, transfer_gap_value) VALUES
    ('a', 0), ('7', 0), ('é', 0), ('ok', 0.5), ('Hello', 0), ('drillonly', 0);
INSERT INTO user_word_mastery_daily (date, word, total_count) VALUES ('2024-03-04', 'a', 1), ('2024-03-04', 'ok', 1);
INSERT INTO transfer_tests (id, target, target_type, scheduled_at_ms, window_ms, status) VALUES
    (1, 'ok', 'word', 1, 1, 'scheduled'),
    (2, 'a', 'word', 1, 1, 'scheduled'),
    (3, 'drillonly', 'word', 1, 1, 'scheduled');
INSERT INTO weekly_reports (id, week_start_date, report_data, generated_at) VALUES
    (1, '2024-03-04', '{}', 100), (2, '2024-03-04', '{}', 100), (3, '2024-02-26', '{}', 50);
INSERT INTO drill_sessions (timestamp, drill_type, targets, duration_ms, total_words, correct_words, accuracy_pct, wpm,
                            baseline_accuracy, improvement_pct) VALUES
    (1, 'wordReplay', 'ok', 1, 1, 1, 1.0, 1.0, 1.0, 0.0);
)sql");
    database.db().run(R"sql(
INSERT INTO curriculum_sessions (id, created_at_ms, completed_at_ms, step_count) VALUES
    (1, ?1 - 31 * 60000, NULL, 0), (2, ?1 - 29 * 60000, NULL, 0), (3, ?1, NULL, 1))sql",
                      now);
    database.db().execute(R"sql(
INSERT INTO curriculum_steps (id, session_id, ordinal, target, target_type, drill_type, rationale, created_at_ms)
VALUES (1, 3, 0, 'ok', 'word', 'wordReplay', 'transferFollowUp', 1),
       (2, 3, 1, 'a', 'word', 'wordReplay', 'transferFollowUp', 1);
)sql");
    database.migrateAll();
    expectRows(database, {
        // v37: A folds into a; the merged row loses its mastery values.
        {"SELECT total_presses, correct_presses, confidence_score, avg_press_duration_ms, last_updated, "
         "sum_squared_flight_ms, sum_flight_ms, flight_count, mastery_score, ema_flight_ms, recent_mastery, "
         "last_mastery_compute FROM key_stats_v2 WHERE keycode = 0 AND input_source_id = 'US' AND key_char = 'a'",
         "10|9|0.9|70.0|20|100.0|50.0|5|NULL|NULL|NULL|NULL"},
        {"SELECT COUNT(*) FROM key_stats_v2 WHERE key_char IN ('A', 'ß')", "0"},
        {"SELECT group_concat(keycode || key_char, ' ') FROM (SELECT * FROM key_stats_v2 WHERE key_char IN ('s', 'ж') "
         "ORDER BY keycode)",
         "0s 1s 50ж"},
        {"SELECT total_presses, correct_presses, confidence_score, avg_press_duration_ms, last_updated, "
         "last_confidence_score, sum_flight_ms, flight_count FROM key_stats_v2 WHERE keycode = 1",
         "2|1|0.5|0.0|NULL|NULL|0.0|0"},
        // Rows without a source fold into one row, matched with IS.
        {"SELECT COUNT(*), SUM(total_presses), SUM(correct_presses), group_concat(key_char) FROM key_stats_daily",
         "1|6|5|a"},
        {"SELECT error_count, total_count, error_rate, last_updated, sum_flight_ms, flight_count "
         "FROM letter_transitions WHERE from_char = 'a' AND to_char = 'b'",
         "2|10|0.2|30|30.0|3"},
        {"SELECT error_count, total_count, error_rate, sum_flight_ms, flight_count FROM letter_transitions "
         "WHERE from_char = 'o' AND to_char = 'b'",
         "0|2|0.0|0.0|0"},
        {"SELECT COUNT(*) FROM letter_transitions WHERE from_char IN ('å', 'ø') OR from_char = 'A'", "1"},
        {"SELECT from_char, to_char, total_count FROM letter_transitions_daily", "a|b|2"},
        // v58 closes the stale empty session at the cutoff; v82 and v83 close the follow-ups.
        {"SELECT completed_at_ms - created_at_ms BETWEEN 60000 AND 120000 FROM curriculum_sessions WHERE id = 1", "1"},
        {"SELECT completed_at_ms FROM curriculum_sessions WHERE id = 2", "NULL"},
        {"SELECT group_concat(id || '=' || COALESCE(outcome, 'open'), ' ') FROM (SELECT * FROM curriculum_steps ORDER BY id)",
         "1=skipped"},
        {"SELECT completed_at_ms IS NOT NULL FROM curriculum_sessions WHERE id = 3", "1"},
        {"SELECT transfer_gap_value FROM user_word_mastery WHERE word = 'ok'", "0.0"},
        // v60 purges one-character ASCII words; v83 words without real-word evidence.
        {"SELECT group_concat(word, ' ') FROM (SELECT word FROM user_word_mastery ORDER BY word)", "ok é"},
        {"SELECT group_concat(word, ' ') FROM user_word_mastery_daily", "ok"},
        {"SELECT group_concat(id || '=' || status, ' ') FROM (SELECT * FROM transfer_tests ORDER BY id)",
         "1=scheduled 3=expired"},
        {"SELECT window_rationale FROM transfer_tests WHERE id = 1", "legacy: pre-m33 fixed window"},
        // v61 keeps the newer of two reports of one week, the larger id on a tie.
        {"SELECT group_concat(id, ' ') FROM (SELECT id FROM weekly_reports ORDER BY id)", "2 3"},
        {"SELECT drill_format FROM drill_sessions", "flashCards"},
    });
}

TEST_F(MigrationFixtureTest, DatabaseAtV73WithDrillWords) {
    MigratedDatabase database;
    database.migrateThrough("v73_classifier_versioning_coverage");
    database.db().execute(R"sql(
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, was_misspelled,
                         input_source_id, error_positions, error_keys, duration_ms, error_types, is_real_word,
                         classification_source) VALUES
    (1, 1709553600000, 'com.tarnwick.drill', 'cxt', 'cat', 0, 0, ' US ', '[1]', '["x"]', 600, '["substitution"]', 1,
     'legacy_detect'),
    (2, 1709553700000, 'com.example.editor', 'Cat', 'Cat', 0, 0, 'US', NULL, NULL, 300, NULL, 1, 'legacy_detect'),
    (10, 1709553800000, 'com.example.editor', 'teh', 'the', 1, 0, 'US', NULL, NULL, NULL, NULL, 1, 'legacy_detect'),
    (11, 1709553800999, 'com.example.editor', 'teh', 'the', 1, 0, 'US', NULL, NULL, NULL, NULL, 1, 'pipeline_v1'),
    (12, 1709553900000, 'com.example.editor', 'hte', 'the', 1, 0, 'US', NULL, NULL, NULL, NULL, 1, 'legacy_detect'),
    (13, 1709553901000, 'com.example.editor', 'hte', 'the', 1, 0, 'US', NULL, NULL, NULL, NULL, 1, 'pipeline_v1'),
    (14, 1709554000000, NULL, 'tje', 'the', 1, 0, 'DE', NULL, NULL, NULL, NULL, 1, 'legacy_detect'),
    (15, 1709554000100, '', 'tje', 'the', 1, 0, 'DE', NULL, NULL, NULL, NULL, 1, 'legacy_detect'),
    (16, 1709554000200, NULL, 'tje', 'the', 1, 0, 'DE', NULL, NULL, NULL, NULL, 1, 'pipeline_v1');
INSERT INTO letter_transitions (from_char, to_char, input_source_id, error_count, total_count, error_rate,
                                sum_flight_ms, sum_squared_flight_ms, flight_count) VALUES
    ('c', 'a', 'US', 3, 10, 0.3, 1000.0, 200000.0, 4),
    ('a', 't', 'US', 0, 0, 0.0, 0, 0, 0);
INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, error_count, total_count) VALUES
    ('2024-03-04', 'c', 'a', 'US', 1, 1);
INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count) VALUES ('US', 'cat', 5, 1);
INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses, correct_presses,
                          confidence_score, avg_press_duration_ms, sum_squared_flight_ms, sum_flight_ms, flight_count,
                          substitution_count, mastery_score) VALUES
    (8, 'US', 'c', 0, 5, 4, 0.8, 100.0, 60000.0, 500.0, 3, 0, 0.7),
    (8, 'US', 'c', 1, 5, 4, 0.8, 100.0, 60000.0, 500.0, 3, 0, 0.7),
    (-1, 'US', 'x', 0, 0, 0, 0, NULL, 0, 0, 0, 2, NULL);
INSERT INTO user_word_mastery (word, total_observations, total_correct, mastery_score, recent_mastery,
                               frequency_weight_norm, last_mastery_compute_ms) VALUES ('cat', 9, 9, 0.9, 0.9, 0.5, 7);
INSERT INTO user_word_mastery_daily (date, word, sum_duration_ms, sum_char_count, correct_count, total_count) VALUES
    ('2024-03-04', 'cat', 900.0, 9, 5, 5);
)sql");
    database.migrateAll();
    expectRows(database, {
        {"SELECT COUNT(*) FROM key_stats_v2_pre_m35_snapshot", "3"},
        {"SELECT trigram_aggregated_at_ms FROM word_events WHERE id = 1", "1709553600000"},
        // The drill word cat (error at position 1, 600 ms: 300 ms per transition) comes out of the aggregates.
        {"SELECT error_count, total_count, round(error_rate, 6), sum_flight_ms, sum_squared_flight_ms, flight_count "
         "FROM letter_transitions WHERE from_char = 'c'",
         "2|9|0.222222|700.0|110000.0|3"},
        {"SELECT error_count, total_count, error_rate FROM letter_transitions WHERE from_char = 'a'", "0|0|0.0"},
        {"SELECT error_count, total_count FROM letter_transitions_daily", "0|0"},
        {"SELECT total_count, error_count FROM letter_trigrams", "4|0"},
        {"SELECT total_presses, correct_presses, confidence_score, avg_press_duration_ms, sum_flight_ms, "
         "sum_squared_flight_ms, flight_count, mastery_score FROM key_stats_v2 WHERE keycode = 8 AND modifier_flags = 0",
         "4|3|0.75|75.0|300.0|20000.0|2|0.7"},
        {"SELECT total_presses FROM key_stats_v2 WHERE keycode = 8 AND modifier_flags = 1", "5"},
        {"SELECT substitution_count FROM key_stats_v2 WHERE keycode = -1", "1"},
        // cat is rebuilt from its one non-drill event.
        {"SELECT total_observations, total_correct, passive_observation_count, sum_duration_ms, sum_char_count, "
         "ema_char_flight_ms, first_observed_ms, last_observation_ms, mastery_score, recent_mastery, "
         "frequency_weight_norm, last_mastery_compute_ms FROM user_word_mastery",
         "1|1|1|300.0|3|100.0|1709553700000|1709553700000|NULL|NULL|NULL|NULL"},
        {"SELECT sum_duration_ms, sum_char_count, correct_count, total_count FROM user_word_mastery_daily",
         "300.0|3|1|1"},
        // v84 provenance; v86 pairs a legacy row with its companion 999 ms later.
        {"SELECT group_concat(id || ':' || event_source, ' ') FROM (SELECT * FROM word_events WHERE id IN (1, 2, 11) ORDER BY id)",
         "1:drill 2:legacy 11:pipeline_v1_legacy"},
        {"SELECT group_concat(legacy_id || '-' || pipeline_id || ':' || status, ' ') FROM word_event_repair_pairs",
         "10-11:pending"},
        {"SELECT status, notes, finished_ms, skipped_ambiguous_count, last_processed_id FROM data_repairs",
         "pending_runtime_repair|candidate set frozen for runtime repair|NULL|1|10"},
        {"SELECT group_concat(input_source_id || '=' || revision, ' ') FROM (SELECT * FROM mistype_evidence_revisions ORDER BY input_source_id)",
         "DE=1 US=1"},
    });
}

// v25 and v26 look at the columns of existing indexes, not at their names.
TEST_F(MigrationFixtureTest, GuardedIndexMigrationsLookAtIndexColumns) {
    MigratedDatabase renamed;
    renamed.migrateThrough("v24_attributionEngine");
    renamed.db().execute(R"sql(
DROP INDEX idx_word_events_timestamp;
CREATE INDEX by_time ON word_events(timestamp);
CREATE INDEX by_time_then_source ON word_events(timestamp, input_source_id);
)sql");
    renamed.migrateThrough("v26_word_events_source_ts_index");
    EXPECT_EQ(renamed.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'word_events' "
                           "AND name IN ('idx_word_events_timestamp', 'idx_word_events_source_ts', 'by_time')"),
              "by_time\nidx_word_events_source_ts\n");

    MigratedDatabase dropped;
    dropped.migrateThrough("v24_attributionEngine");
    dropped.db().execute(R"sql(
DROP INDEX idx_word_events_timestamp;
CREATE INDEX by_time_and_app ON word_events(timestamp, app_bundle_id);
)sql");
    dropped.migrateThrough("v25_insights");
    EXPECT_EQ(dropped.row("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_word_events_timestamp'"), "1");
}

// v59 gives a pipeline row stamped in seconds the time of its nearest legacy
// twin; the lower id wins between two at the same distance.
TEST_F(MigrationFixtureTest, PipelineTimestampsComeFromTheNearestLegacyTwin) {
    MigratedDatabase database;
    database.migrateThrough("v58_curriculum_sessions_cleanup_stale_empty");
    database.db().execute(R"sql(
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, input_source_id,
                         classification_source) VALUES
    (97, 1709553600000, 'com.example.editor', 'teh', 'the', 1, 'US', 'legacy_detect'),
    (100, 1709553601, 'com.example.editor', 'teh', 'the', 1, 'US', 'pipeline_v1'),
    (104, 1709553700000, 'com.example.editor', 'teh', 'the', 1, 'US', 'legacy_detect'),
    (200, 1709553800000, NULL, 'hte', 'the', 0, NULL, 'legacy_detect'),
    (202, 1709553801, '', 'hte', 'the', 0, '', 'pipeline_v1'),
    (204, 1709553900000, NULL, 'hte', 'the', 0, NULL, 'legacy_detect'),
    (300, 1709553901, 'com.example.editor', 'xx', 'xx', 0, 'US', 'pipeline_v1');
)sql");
    database.migrateThrough("v59_repair_pipeline_word_event_timestamps");
    EXPECT_EQ(database.rows("SELECT id, timestamp FROM word_events WHERE classification_source = 'pipeline_v1'"),
              "100|1709553600000\n202|1709553800000\n300|1709553901\n");
}


// Where a spelling repair ran, the insights' day aggregates are made again at
// the next evaluation; elsewhere the evaluation goes on from where it was.
TEST_F(MigrationFixtureTest, InsightAggregatesAreMadeAgainWhereASpellingRepairRan) {
    for (const bool repaired : {false, true}) {
        SCOPED_TRACE(repaired ? "a repair ran" : "no repair");
        MigratedDatabase database;
        database.migrateThrough("v103_typing_bursts_end_index");
        database.db().execute(
            "INSERT INTO insight_eval_state (input_source_id, last_success_ms, updated_at_ms) VALUES ('us', 5, 5)");
        if (repaired) database.db().execute("INSERT INTO settings (key, value) VALUES ('spell_backfill_v2_done', '1')");
        database.migrateAll();
        EXPECT_EQ(database.row("SELECT COALESCE(last_success_ms, 'none') FROM insight_eval_state"),
                  repaired ? "none" : "5");
    }
}

}  // namespace
