#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/MigrationTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The message of the error `sql` raises; "" when it succeeds.
std::string failureOf(Connection& db, const std::string& sql) {
    try {
        db.execute(sql);
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return "";
}

class MigrationGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        database_.migrateAll();
        db().execute(R"sql(
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, event_source, attempt_id,
                         classification_source)
VALUES (1, 1, 'com.example.editor', 'a', 'a', 'passive', 'attempt-1', 'legacy_detect');
INSERT INTO keystroke_replay (word_event_id, keystroke_sequence) VALUES (1, '[]');
)sql");
    }
    Connection& db() { return database_.db(); }

    MigratedDatabase database_;
};

constexpr const char* kInsertPrefix =
    "INSERT INTO word_events (timestamp, app_bundle_id, first_attempt, final_word, event_source, attempt_id, "
    "classification_source) VALUES ";

TEST_F(MigrationGuardTest, ProvenanceTriggersRejectWhatBreaksTheRules) {
    struct Case {
        const char* values;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"(1, 'app', 'x', 'x', NULL, 'a2', NULL)", "invalid word_events.event_source"},
        {"(1, 'app', 'x', 'x', 'typed', 'a2', NULL)", "invalid word_events.event_source"},
        {"(1, 'app', 'x', 'x', 'passive', NULL, NULL)", "passive word_events require attempt_id"},
        {"(1, 'app', 'x', 'x', 'drill', NULL, 'legacy_detect')",
         "drill word_events require drill bundle and null attempt_id"},
        {"(1, 'com.tarnwick.drill', 'x', 'x', 'drill', 'a2', 'legacy_detect')",
         "drill word_events require drill bundle and null attempt_id"},
        {"(1, 'com.tarnwick.drill', 'x', 'x', 'drill', NULL, NULL)",
         "invalid word_events classification provenance for event_source"},
        {"(1, 'app', 'x', 'x', 'passive', 'a2', 'other')",
         "invalid word_events classification provenance for event_source"},
        // v85 set the historical lock.
        {"(1, 'app', 'x', 'x', 'legacy', NULL, 'legacy_detect')", "historical word_events provenance is locked"},
        {"(1, 'app', 'x', 'x', 'pipeline_v1_legacy', NULL, 'pipeline_v1')",
         "historical word_events provenance is locked"},
        {"(1, 'app', 'x', 'x', 'passive', 'attempt-1', 'pipeline_v1')",
         "UNIQUE constraint failed: word_events.attempt_id"},
        // Accepted rows.
        {"(1, 'app', 'x', 'x', 'passive', 'a3', 'pipeline_v1')", ""},
        {"(1, 'com.tarnwick.drill', 'x', 'x', 'drill', NULL, 'legacy_detect')", ""},
        {"(1, 'app', 'x', 'x', 'synthetic_model', NULL, 'anything')", ""},
    };
    for (const auto& [values, message] : cases) {
        EXPECT_EQ(failureOf(db(), std::string(kInsertPrefix) + values), message) << values;
    }
    EXPECT_EQ(failureOf(db(), "UPDATE word_events SET attempt_id = NULL WHERE id = 1"),
              "passive word_events require attempt_id");
    EXPECT_EQ(failureOf(db(), "UPDATE word_events SET event_source = 'bogus' WHERE id = 1"),
              "invalid word_events.event_source");
    EXPECT_EQ(failureOf(db(), "DELETE FROM word_events WHERE id = 1"), "word_events delete would remove dependent rows");
    db().execute("DELETE FROM keystroke_replay");
    EXPECT_EQ(failureOf(db(), "DELETE FROM word_events WHERE id = 1"), "");
}

TEST_F(MigrationGuardTest, ClassifierCompletenessTriggersRejectPartialWrites) {
    const std::string message =
        "classifier_layout_family is set but pathology_class is NULL — partial classifier write forbidden";
    const std::string insert =
        "INSERT INTO letter_transitions (from_char, to_char, input_source_id, classifier_layout_family, "
        "pathology_class) VALUES ";
    EXPECT_EQ(failureOf(db(), insert + "('a', 'b', 'US', 'qwerty', NULL)"), message);
    EXPECT_EQ(failureOf(db(), insert + "('a', 'b', 'US', 'qwerty', 'sfb')"), "");
    EXPECT_EQ(failureOf(db(), insert + "('a', 'c', 'US', NULL, NULL)"), "");
    EXPECT_EQ(failureOf(db(), "UPDATE letter_transitions SET pathology_class = NULL WHERE to_char = 'b'"), message);
    db().execute(insert + "('x', 'y', 'US', 'qwerty', 'unclassified')");
    EXPECT_EQ(database_.row("SELECT n_total, n_classified, n_legacy, anomaly_pct FROM "
                            "letter_transitions_classification_coverage WHERE classifier_layout_family = 'qwerty'"),
              "2|1|1|50.0");
}

TEST_F(MigrationGuardTest, MistypeRevisionsFollowTheChangesOfWhatAMistypeRowShows) {
    const auto revisions = [&] {
        return database_.rows("SELECT input_source_id, revision FROM mistype_evidence_revisions ORDER BY 1");
    };
    const std::string insert =
        "INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, "
        "input_source_id, event_source, attempt_id) VALUES ";
    db().execute(insert + "(10, 1, 'app', 'x', 'x', 1, 'A', 'passive', 'm1')");
    db().execute(insert + "(11, 1, 'app', 'x', 'x', 0, 'A', 'passive', 'm2')");
    db().execute(insert + "(12, 1, 'app', 'x', 'x', 1, NULL, 'passive', 'm3')");
    EXPECT_EQ(revisions(), "A|1\n");
    db().execute("UPDATE word_events SET input_source_id = 'B' WHERE id = 10");
    EXPECT_EQ(revisions(), "A|2\nB|1\n");
    db().execute("UPDATE word_events SET classification_source = 'pipeline_v1' WHERE id = 10");
    EXPECT_EQ(revisions(), "A|2\nB|2\n");
    db().execute("UPDATE word_events SET was_corrected = 1 WHERE id = 11");
    EXPECT_EQ(revisions(), "A|3\nB|2\n");
    db().execute("UPDATE word_events SET was_corrected = 0 WHERE id = 10");
    EXPECT_EQ(revisions(), "A|3\nB|3\n");
    // The spelling flags are no part of a mistype pair: the repairs that set them leave the revisions.
    db().execute("UPDATE word_events SET was_misspelled = 1, is_real_word = 0 WHERE id IN (10, 11)");
    EXPECT_EQ(revisions(), "A|3\nB|3\n");
    db().execute("UPDATE word_events SET first_attempt = 'y' WHERE id = 11");
    EXPECT_EQ(revisions(), "A|4\nB|3\n");
    db().execute("DELETE FROM word_events WHERE id = 12");
    db().execute("DELETE FROM word_events WHERE id = 11");
    EXPECT_EQ(revisions(), "A|5\nB|3\n");

    // An update of a row more than 16 days older than the newest word moves no pair any window shows.
    const auto at = [](int day) { return std::to_string(day * 86'400'000LL); };
    db().execute(insert + "(13, " + at(40) + ", 'app', 'x', 'x', 1, 'A', 'passive', 'm4')");
    db().execute(insert + "(14, " + at(23) + ", 'app', 'x', 'x', 1, 'A', 'passive', 'm5')");
    db().execute(insert + "(15, " + at(25) + ", 'app', 'x', 'x', 1, 'A', 'passive', 'm6')");
    EXPECT_EQ(revisions(), "A|8\nB|3\n");
    db().execute("UPDATE word_events SET error_types = '[]' WHERE id = 14");
    EXPECT_EQ(revisions(), "A|8\nB|3\n");
    db().execute("UPDATE word_events SET error_types = '[]' WHERE id = 15");
    EXPECT_EQ(revisions(), "A|9\nB|3\n");
    db().execute("UPDATE word_events SET timestamp = " + at(30) + " WHERE id = 14");  // into the recent rows
    EXPECT_EQ(revisions(), "A|10\nB|3\n");
}

TEST_F(MigrationGuardTest, TargetTypeChecksAdmitKeyTriples) {
    db().execute("INSERT INTO curriculum_sessions (id, created_at_ms) VALUES (1, 0)");
    EXPECT_EQ(failureOf(db(), "INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, status) "
                              "VALUES ('the', 'trigram', 0, 0, 'scheduled')"),
              "");
    EXPECT_EQ(failureOf(db(), "INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, status) "
                              "VALUES ('the', 'trigram', 0, 0, 'scheduled')"),
              "UNIQUE constraint failed: transfer_tests.target, transfer_tests.target_type");
    EXPECT_EQ(failureOf(db(), "INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, "
                              "rationale, created_at_ms) VALUES (1, 0, 'the', 'trigram', 'fingerDrill', 'r', 0)"),
              "");
    EXPECT_NE(failureOf(db(), "INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, "
                              "rationale, created_at_ms) VALUES (1, 0, 'x', 'phrase', 'fingerDrill', 'r', 0)"),
              "");
    EXPECT_NE(failureOf(db(), "INSERT INTO bottleneck_focus (target, target_type, impact_tier, regime, flagged_at_ms, "
                              "status) VALUES ('x', 'word', 'high', 'motorPolish', 0, 'active')"),
              "");
    EXPECT_EQ(database_.row("SELECT arc_step, arc_size, consecutive_top_rank_count FROM bottleneck_focus"), "<no row>");
}

// v84 refuses to go on with rows whose provenance it cannot settle.
TEST(MigrationProvenanceAssertionTest, AssertionsNameTheBrokenRuleAndTheCount) {
    struct Case {
        const char* row;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"('com.tarnwick.drill', 'passive', 'legacy_detect')", "v84_cwe_stage_3a_predicates mislabeled drill rows: 1"},
        {"('app', NULL, 'mystery')", "v84_cwe_stage_3a_predicates unexpected classification_source rows: 1"},
        {"('app', 'typed', 'legacy_detect')", "v84_cwe_stage_3a_predicates invalid event_source rows: 1"},
    };
    for (const auto& [row, message] : cases) {
        MigratedDatabase database;
        database.migrateThrough("v83_remove_nonreal_word_mastery_candidates");
        database.db().execute("ALTER TABLE word_events ADD COLUMN event_source TEXT");
        database.db().execute(std::string("INSERT INTO word_events (timestamp, first_attempt, final_word, app_bundle_id, "
                                          "event_source, classification_source) VALUES (1, 'x', 'x', ") +
                              (row + 1));
        try {
            database.migrateAll();
            ADD_FAILURE() << row;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
            EXPECT_EQ(error.message(), "Migration v84_cwe_stage_3a_predicates failed: " + message);
        }
        EXPECT_EQ(database.applied().size(), 81u);
        EXPECT_EQ(database.row("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'trg_word%'"),
                  "0");
    }
}

TEST(MigrationDedupeTest, DependentRowsOnCompanionsStopTheRepairForReview) {
    MigratedDatabase database;
    database.migrateThrough("v85_cwe_stage_1_retry_state_and_historical_lock");
    // Written before the lock existed.
    database.db().execute(R"sql(
DELETE FROM cwe_runtime_contracts;
INSERT INTO word_events (id, timestamp, first_attempt, final_word, was_corrected, event_source, classification_source)
VALUES (1, 1000, 'teh', 'the', 1, 'legacy', 'legacy_detect'),
       (2, 1500, 'teh', 'the', 1, 'pipeline_v1_legacy', 'pipeline_v1');
INSERT INTO keystroke_replay (word_event_id, keystroke_sequence) VALUES (2, '[]');
INSERT INTO cwe_runtime_contracts (key, value, updated_ms) VALUES ('cwe_historical_provenance_locked', '1', 0);
)sql");
    database.migrateAll();
    EXPECT_EQ(database.row("SELECT status, notes, failed_count, finished_ms = started_ms FROM data_repairs"),
              "requires_review|dependent rows on pipeline companions|1|1");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM word_event_repair_pairs"), "0");
}

TEST(MigrationDedupeTest, MissingHistoricalLockStopsTheRepairForReview) {
    MigratedDatabase database;
    database.migrateThrough("v85_cwe_stage_1_retry_state_and_historical_lock");
    database.db().execute("UPDATE cwe_runtime_contracts SET value = '0'");
    database.migrateAll();
    EXPECT_EQ(database.row("SELECT status, notes, finished_ms = started_ms FROM data_repairs"),
              "requires_review|historical lock missing|1");
}

TEST(MigrationRealWordTest, RealWordsAreFlaggedByTheirDatabaseLowerCaseInChunks) {
    AppMigrations::WordSet words = {"the", "éclair"};
    for (int i = 0; i < 1201; ++i) words.insert("w" + std::to_string(i));
    MigratedDatabase database(smallWordSet(words));
    database.migrateThrough("v13_drillSessionsOverhaul");
    database.db().execute(R"sql(
INSERT INTO word_events (timestamp, first_attempt, final_word, was_corrected, intended_keys) VALUES
    (1, 'The', 'The', 0, NULL), (2, 'the', 'the', 0, NULL), (3, 'éclair', 'éclair', 0, NULL),
    (4, 'Éclair', 'Éclair', 0, NULL),
    (5, 'eee', 'eeeeeeeeeeee', 1, '["e","e","e","e","e","e","e","e","e","e","e","e"]');
INSERT INTO key_stats (key_char, total_presses, correct_presses) VALUES ('e', 10, 0), ('z', 4, 4);
)sql");
    for (int i = 0; i < 1201; ++i) {
        database.db().run("INSERT INTO word_events (timestamp, first_attempt, final_word, was_corrected, intended_keys) "
                          "VALUES (9, 'x', ?1, 0, ?2)",
                          "W" + std::to_string(i), i < 12 ? "[\"e\"]" : "[]");
    }
    database.migrateThrough("v14_realWordFlag");
    // LOWER folds ASCII only: Éclair is kept in memory but not matched in SQL.
    EXPECT_EQ(database.rows("SELECT final_word, is_real_word FROM word_events WHERE timestamp < 5 ORDER BY timestamp"),
              "The|1\nthe|1\néclair|1\nÉclair|0\n");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM word_events WHERE timestamp = 9 AND is_real_word = 1"), "1201");
    // Twelve e of real uncorrected words against ten presses: not clamped.
    EXPECT_EQ(database.rows("SELECT key_char, correct_presses, confidence_score FROM key_stats ORDER BY key_char"),
              "e|12|1.2\nz|0|0.0\n");
}

}  // namespace
