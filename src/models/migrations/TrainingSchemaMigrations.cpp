// v88 to v96: install identity, exercise formats, rebuilds with target-type
// checks that admit key triples, the mistype evidence revisions, the unused
// word event indexes dropped, the word event summaries, the drill sessions'
// completion reason, the drill word summaries and the overview's narrow copy
// of the words; v97: the time lost to corrections' summaries; v99: the
// per-key error kinds of the words older than the counters, per page; v100:
// a change of only the words' spelling flags adjusts their summaries in place;
// v105: the rollover evidence per page of word ids; v106: the weakness tally
// per day; v108: the summaries' update triggers skip a classification stamp.
// Long file: the summaries' migrations share their trigger builders (v100
// and v108 rebuild the triggers of v95, v96 and v102 from them).
#include <initializer_list>
#include <span>
#include <string>

#include "models/KeyErrorTypePages.hpp"
#include "models/RolloverEvidencePages.hpp"
#include "models/WeaknessTallyDays.hpp"
#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"

namespace tarnwick::migration_bodies {

using namespace migration_support;

void v88_database_install_identity(Connection& db) {
    db.execute(R"sql(
CREATE TABLE IF NOT EXISTS local_install_identity (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL,
    updated_ms INTEGER NOT NULL
);
)sql");
}

void v89_training_exercise_format(Connection& db) {
    if (!hasColumn(db, "curriculum_steps", "exercise_format")) {
        db.execute(R"sql(
ALTER TABLE curriculum_steps ADD COLUMN exercise_format TEXT NULL;
UPDATE curriculum_steps SET exercise_format = CASE drill_type
    WHEN 'wordReplay' THEN 'flashCards'
    WHEN 'fingerReach' THEN 'flashCards'
    WHEN 'contrast' THEN 'flashCards'
    WHEN 'fingerDrill' THEN 'gauntlet'
    WHEN 'speedLadder' THEN 'speedLadder'
    ELSE 'classic'
END
WHERE exercise_format IS NULL;
)sql");
    }
    if (!hasColumn(db, "drill_sessions", "drill_format")) {
        db.execute(R"sql(
ALTER TABLE drill_sessions ADD COLUMN drill_format TEXT NULL;
UPDATE drill_sessions SET drill_format = CASE drill_type
    WHEN 'wordReplay' THEN 'flashCards'
    WHEN 'fingerReach' THEN 'flashCards'
    WHEN 'contrast' THEN 'flashCards'
    WHEN 'fingerDrill' THEN 'gauntlet'
    WHEN 'speedLadder' THEN 'speedLadder'
    ELSE 'classic'
END
WHERE drill_format IS NULL;
)sql");
    }
}

void v90_trigram_target_type_checks(Connection& db) {
    db.execute(R"sql(
ALTER TABLE transfer_tests RENAME TO transfer_tests_v90_old;
CREATE TABLE transfer_tests (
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
INSERT INTO transfer_tests (
    id, target, target_type, scheduled_at_ms, window_ms, drill_session_id, pre_mastery, in_drill_mastery,
    pre_observation_count, post_mastery, post_observation_count, status, resolved_at_ms, window_rationale
)
SELECT
    id, target, target_type, scheduled_at_ms, window_ms, drill_session_id, pre_mastery, in_drill_mastery,
    pre_observation_count, post_mastery, post_observation_count, status, resolved_at_ms, window_rationale
FROM transfer_tests_v90_old;
DROP TABLE transfer_tests_v90_old;
CREATE UNIQUE INDEX idx_transfer_tests_active ON transfer_tests(target, target_type) WHERE status = 'scheduled';

ALTER TABLE curriculum_steps RENAME TO curriculum_steps_v90_old;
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
    plan_item_rationale_json TEXT NULL,
    expected_transfer_window_ms INTEGER NOT NULL DEFAULT 0,
    created_at_ms INTEGER NOT NULL,
    outcome TEXT NULL,
    completed_at_ms INTEGER NULL,
    exercise_format TEXT NULL
);
INSERT INTO curriculum_steps (
    id, session_id, ordinal, target, target_type, drill_type, rationale, severity_snapshot, projected_lift_wpm,
    plan_item_rationale_json, expected_transfer_window_ms, created_at_ms, outcome, completed_at_ms, exercise_format
)
SELECT
    id, session_id, ordinal, target, target_type, drill_type, rationale, severity_snapshot, projected_lift_wpm,
    plan_item_rationale_json, expected_transfer_window_ms, created_at_ms, outcome, completed_at_ms, exercise_format
FROM curriculum_steps_v90_old;
DROP TABLE curriculum_steps_v90_old;
CREATE INDEX idx_curriculum_steps_session_ordinal ON curriculum_steps(session_id, ordinal);
CREATE INDEX IF NOT EXISTS idx_curriculum_steps_completed_at ON curriculum_steps(completed_at_ms);

ALTER TABLE bottleneck_focus RENAME TO bottleneck_focus_v90_old;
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
    arc_step INTEGER NOT NULL DEFAULT 0,
    arc_size INTEGER NOT NULL DEFAULT 4,
    next_due_at_ms INTEGER NULL,
    last_advanced_drill_session INTEGER NULL,
    CHECK (target_type IN ('key','bigram','trigram')),
    CHECK (status IN ('active','resolved','superseded'))
);
INSERT INTO bottleneck_focus (
    id, target, target_type, impact_tier, regime, flagged_at_ms, resolved_at_ms, transfer_test_id, status,
    consecutive_top_rank_count, input_source_id, baseline_ema_flight_ms, arc_step, arc_size, next_due_at_ms,
    last_advanced_drill_session
)
SELECT
    id, target, target_type, impact_tier, regime, flagged_at_ms, resolved_at_ms, transfer_test_id, status,
    consecutive_top_rank_count, input_source_id, baseline_ema_flight_ms, arc_step, arc_size, next_due_at_ms,
    last_advanced_drill_session
FROM bottleneck_focus_v90_old;
DROP TABLE bottleneck_focus_v90_old;
CREATE INDEX idx_bottleneck_focus_active ON bottleneck_focus(status) WHERE status = 'active';
CREATE INDEX idx_bottleneck_focus_source_flagged ON bottleneck_focus(input_source_id, flagged_at_ms);
CREATE INDEX IF NOT EXISTS idx_bottleneck_focus_due ON bottleneck_focus(next_due_at_ms)
    WHERE status = 'active' AND next_due_at_ms IS NOT NULL;
)sql");
}

namespace {

// A summary's fill state, made with its tables: nothing filled yet, and the
// words stored so far to fill; a database without words has its summary
// ready at once.
std::string summaryFillState(const std::string& fillTable, const std::string& readyKey) {
    return "CREATE TABLE IF NOT EXISTS " + fillTable + " (\n"
           "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
           "    filled_through_id INTEGER NOT NULL,\n"
           "    fill_ceiling_id INTEGER NOT NULL\n"
           ");\n"
           "INSERT OR IGNORE INTO " + fillTable + " (id, filled_through_id, fill_ceiling_id)\n"
           "SELECT 1, 0, COALESCE(MAX(id), 0) FROM word_events;\n"
           "-- Without stored words there is nothing to fill.\n"
           "INSERT OR REPLACE INTO settings (key, value)\n"
           "SELECT '" + readyKey + "', '1' WHERE NOT EXISTS (SELECT 1 FROM word_events);\n";
}

// The mistype revision's update trigger, fired by `on` ("UPDATE", or "UPDATE
// OF" and the columns that move a mistype pair), for the rows `recent` admits
// when given.
std::string mistypeRevisionUpdateTrigger(const std::string& on, const std::string& recent = {}) {
    const std::string corrected = "(OLD.was_corrected = 1 AND OLD.input_source_id IS NOT NULL)\n"
                                  "  OR (NEW.was_corrected = 1 AND NEW.input_source_id IS NOT NULL)";
    return "CREATE TRIGGER mistype_evidence_revision_after_update\nAFTER " + on + " ON word_events\nFOR EACH ROW\nWHEN " +
           (recent.empty() ? corrected : "(" + corrected + ")\n  AND " + recent) + R"sql(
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
)sql";
}

}  // namespace

void v91_training_mistype_evidence_revisions(Connection& db) {
    db.execute(R"sql(
CREATE TABLE mistype_evidence_revisions (
    input_source_id TEXT NOT NULL PRIMARY KEY,
    revision INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
INSERT INTO mistype_evidence_revisions (input_source_id, revision)
SELECT DISTINCT input_source_id, 1 FROM word_events WHERE was_corrected = 1 AND input_source_id IS NOT NULL;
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
)sql");
    db.execute(mistypeRevisionUpdateTrigger("UPDATE"));
}

// Indexes on word_events that no query of the program uses (their query plans
// on a year of history pick others): each one only costs every word's write
// and the file's size. bench/query_plans.sh shows the plans.
void v92_drop_unused_word_event_indexes(Connection& db) {
    db.execute(R"sql(
DROP INDEX IF EXISTS idx_word_events_final_word;
DROP INDEX IF EXISTS idx_word_events_corrected_final_first;
DROP INDEX IF EXISTS idx_word_events_problem_word_mistype;
DROP INDEX IF EXISTS idx_word_events_keyboard_time_cost_cover;
)sql");
}

// The body of the word event summaries' update trigger: the row taken off
// the summaries as it was and filed again as it is.
constexpr const char* kWordEventSummariesUpdateBody = R"sql(BEGIN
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
)sql";

// Per-source word counts and the passive words' timing columns in the order
// the hourly reads want them, kept by triggers. Only empty structures: the
// rows stored before this migration are added in batches by
// `word_event_summaries::runFill` after start-up, so opening a year
// of history never waits on them. A row is reflected in the summaries when
// its id is at most `filled_through_id` (filled) or above `fill_ceiling_id`
// (stored after the migration, kept by the triggers).
void v93_word_event_summaries(Connection& db) {
    db.execute(R"sql(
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
)sql" +
               summaryFillState("word_event_summary_fill", "word_event_summaries_ready") + R"sql(
CREATE TRIGGER IF NOT EXISTS trg_word_event_summaries_insert AFTER INSERT ON word_events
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

CREATE TRIGGER IF NOT EXISTS trg_word_event_summaries_delete AFTER DELETE ON word_events
WHEN OLD.input_source_id IS NOT NULL AND EXISTS (
    SELECT 1 FROM word_event_summary_fill WHERE OLD.id <= filled_through_id OR OLD.id > fill_ceiling_id)
BEGIN
    UPDATE word_event_source_counts SET word_events = word_events - 1 WHERE input_source_id = OLD.input_source_id;
    DELETE FROM word_event_hourly_words
    WHERE input_source_id = OLD.input_source_id AND timestamp = OLD.timestamp AND word_event_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS trg_word_event_summaries_update
AFTER UPDATE OF input_source_id, timestamp, final_word, was_corrected, duration_ms, event_source,
                classification_source, app_bundle_id ON word_events
WHEN EXISTS (
    SELECT 1 FROM word_event_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)
)sql" + std::string(kWordEventSummariesUpdateBody) + R"sql(END;
)sql");
}

// How each drill ended ("textExhausted", "timerElapsed" or "manualExit");
// NULL for sessions stored before it was recorded.
void v94_drill_sessions_completion_reason(Connection& db) {
    addColumnIfMissing(db, "drill_sessions", "completion_reason",
                       R"sql(ALTER TABLE drill_sessions ADD COLUMN completion_reason TEXT NULL)sql");
}

// The SQL of the drill word summaries' triggers.
namespace drill_word_summary_sql {

// What one `word_events` row (`row` is NEW, OLD or an alias) adds to its
// summary row: passive typing as the passive-word predicate has it, of it the
// real words, of those the ones corrected or misspelled, of those the ones
// typed in an application (and their time), and drill rows.
struct Contribution {
    std::string passive, real, wrong, inApp, drill;

    explicit Contribution(const std::string& row) {
        passive = "((" + row + ".event_source = 'passive' OR (" + row + ".event_source = 'legacy' AND " + row +
                  ".classification_source IN ('legacy_detect', 'pipeline_v1')) OR (" + row +
                  ".event_source IS NULL AND " + row + ".classification_source = 'legacy_detect')) AND (" + row +
                  ".app_bundle_id IS NULL OR " + row + ".app_bundle_id != 'com.tarnwick.drill'))";
        real = passive + " AND " + row + ".is_real_word = 1";
        wrong = real + " AND (" + row + ".was_corrected = 1 OR " + row + ".was_misspelled = 1)";
        inApp = wrong + " AND " + row + ".app_bundle_id IS NOT NULL AND " + row + ".app_bundle_id <> ''";
        drill = row + ".event_source = 'drill'";
    }
    static std::string count(const std::string& condition) { return "CASE WHEN " + condition + " THEN 1 ELSE 0 END"; }
};

// Whether the row's id is reflected in the summaries: filled, or stored after
// the migration.
std::string reflected(const std::string& row) {
    return "EXISTS (SELECT 1 FROM drill_word_summary_fill WHERE " + row + ".id <= filled_through_id OR " + row +
           ".id > fill_ceiling_id)";
}

// Rows that are neither passive typing nor drill words add nothing, and no
// summary row is made for them.
std::string addRow(const std::string& row) {
    const Contribution c(row);
    return "INSERT INTO drill_word_summaries (input_source_id, final_word, passive_words, passive_real_words,\n"
           "    passive_real_wrong, app_real_wrong, app_real_wrong_last_ms, drill_words)\n"
           "SELECT " + row + ".input_source_id, " + row + ".final_word, " + Contribution::count(c.passive) + ", " +
           Contribution::count(c.real) + ", " + Contribution::count(c.wrong) + ", " + Contribution::count(c.inApp) +
           ", CASE WHEN " + c.inApp + " THEN " + row + ".timestamp END, " + Contribution::count(c.drill) + "\n"
           "WHERE " + row + ".input_source_id IS NOT NULL AND " + row + ".final_word IS NOT NULL\n"
           "  AND CASE WHEN " + c.passive + " THEN 1 WHEN " + c.drill + " THEN 1 ELSE 0 END = 1\n"
           "ON CONFLICT(input_source_id, final_word) DO UPDATE SET\n"
           "    passive_words = passive_words + excluded.passive_words,\n"
           "    passive_real_words = passive_real_words + excluded.passive_real_words,\n"
           "    passive_real_wrong = passive_real_wrong + excluded.passive_real_wrong,\n"
           "    app_real_wrong = app_real_wrong + excluded.app_real_wrong,\n"
           "    app_real_wrong_last_ms = COALESCE(MAX(app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),\n"
           "                                      app_real_wrong_last_ms, excluded.app_real_wrong_last_ms),\n"
           "    drill_words = drill_words + excluded.drill_words;\n";
}

// Takes the row's share off (every SET reads the values before the update);
// when it was the latest wrong one in an application, the latest is looked up
// again among the reflected rows left, newest first on the word's index. A
// summary row left with nothing is deleted.
std::string removeRow(const std::string& row) {
    const Contribution c(row);
    const Contribution other("w");
    const std::string key = "input_source_id = " + row + ".input_source_id AND final_word = " + row + ".final_word";
    return "UPDATE drill_word_summaries SET\n"
           "    passive_words = passive_words - " + Contribution::count(c.passive) + ",\n"
           "    passive_real_words = passive_real_words - " + Contribution::count(c.real) + ",\n"
           "    passive_real_wrong = passive_real_wrong - " + Contribution::count(c.wrong) + ",\n"
           "    app_real_wrong = app_real_wrong - " + Contribution::count(c.inApp) + ",\n"
           "    app_real_wrong_last_ms = CASE WHEN " + Contribution::count(c.inApp) + " = 0 OR " + row +
           ".timestamp < app_real_wrong_last_ms THEN app_real_wrong_last_ms ELSE (\n"
           "        SELECT w.timestamp FROM word_events w\n"
           "        WHERE w.final_word = " + row + ".final_word AND w.input_source_id = " + row + ".input_source_id\n"
           "          AND " + Contribution::count(other.inApp) + " = 1 AND " + reflected("w") + "\n"
           "        ORDER BY w.timestamp DESC LIMIT 1) END,\n"
           "    drill_words = drill_words - " + Contribution::count(c.drill) + "\n"
           "WHERE " + key + ";\n"
           "DELETE FROM drill_word_summaries WHERE " + key + " AND passive_words <= 0 AND drill_words <= 0;\n";
}

}  // namespace drill_word_summary_sql

// Per input source and stored word, the counts the drill texts' reads group
// and filter by, kept by triggers. Only empty structures: the rows stored
// before this migration are added in batches by `drill_word_summaries::runFill`
// after start-up. A row is reflected when its id is at most
// `filled_through_id` (filled) or above `fill_ceiling_id` (stored after the
// migration, kept by the triggers).
void v95_drill_word_summaries(Connection& db) {
    using namespace drill_word_summary_sql;
    db.execute(R"sql(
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
)sql" +
               summaryFillState("drill_word_summary_fill", "drill_word_summaries_ready"));
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_drill_word_summaries_insert AFTER INSERT ON word_events\nWHEN " +
               reflected("NEW") + "\nBEGIN\n" + addRow("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_drill_word_summaries_delete AFTER DELETE ON word_events\nWHEN " +
               reflected("OLD") + "\nBEGIN\n" + removeRow("OLD") + "END;");
    db.execute(
        "CREATE TRIGGER IF NOT EXISTS trg_drill_word_summaries_update\n"
        "AFTER UPDATE OF input_source_id, final_word, timestamp, is_real_word, was_corrected, was_misspelled,\n"
        "    event_source, classification_source, app_bundle_id ON word_events\nWHEN " +
        reflected("NEW") + "\nBEGIN\n" + removeRow("OLD") + addRow("NEW") + "END;");
}

// The SQL of the overview words' triggers.
namespace overview_word_sql {

// Whether the row's id is reflected in `overview_words`: filled, or stored
// after the migration.
std::string overviewWordReflected(const std::string& row) {
    return "EXISTS (SELECT 1 FROM overview_word_fill WHERE " + row + ".id <= filled_through_id OR " + row +
           ".id > fill_ceiling_id)";
}

// A `word_events` row's `overview_words` columns, as the fill writes them
// (kept here as they were installed: a migration's SQL never changes).
std::string overviewWordValues(const std::string& row) {
    const std::string r = row + ".";
    return r + "input_source_id, " + r + "timestamp, " + r + "id,\n"
           "    CASE WHEN ((" + r + "event_source = 'passive'\n"
           " OR (" + r + "event_source = 'legacy' AND " + r + "classification_source IN ('legacy_detect', 'pipeline_v1'))\n"
           " OR (" + r + "event_source IS NULL AND " + r + "classification_source = 'legacy_detect'))\n"
           " AND (" + r + "app_bundle_id IS NULL OR " + r + "app_bundle_id != 'com.tarnwick.drill')) THEN 1 ELSE 0 END,\n"
           "    " + r + "app_bundle_id, LENGTH(" + r + "final_word),\n"
           "    CASE WHEN " + r + "was_corrected = 0 AND COALESCE(" + r + "was_misspelled, 0) = 0 THEN 1 ELSE 0 END,\n"
           "    CASE WHEN COALESCE(" + r + "typing_domain, 'unknown') NOT IN ('code', 'terminal')\n"
           "      AND (COALESCE(" + r + "is_real_word, 0) = 1 OR COALESCE(" + r + "was_misspelled, 0) = 1)"
           " THEN 1 ELSE 0 END,\n"
           "    CASE WHEN " + r + "was_corrected = 1 OR COALESCE(" + r + "was_misspelled, 0) = 1 THEN 1 ELSE 0 END,\n"
           "    LOWER(" + r + "final_word)";
}

std::string overviewWordInsert(const std::string& row) {
    return "INSERT OR REPLACE INTO overview_words SELECT " + overviewWordValues(row) + "\nWHERE " + row +
           ".input_source_id IS NOT NULL;\n";
}

std::string overviewWordDelete(const std::string& row) {
    return "DELETE FROM overview_words WHERE input_source_id = " + row + ".input_source_id AND timestamp = " + row +
           ".timestamp AND word_event_id = " + row + ".id;\n";
}

// What one `overview_words` row adds to its word's graded counts: passive
// gradable words only, `sign` 1 or -1.
std::string overviewWordGrade(const std::string& row, int sign) {
    const std::string key = "input_source_id = " + row + ".input_source_id AND word_key = " + row + ".word_key";
    if (sign > 0) {
        return "INSERT INTO overview_word_grades (input_source_id, word_key, gradable_words, missed_words)\n"
               "VALUES (" + row + ".input_source_id, " + row + ".word_key, 1, " + row + ".missed)\n"
               "ON CONFLICT(input_source_id, word_key) DO UPDATE SET gradable_words = gradable_words + 1,\n"
               "    missed_words = missed_words + excluded.missed_words;\n";
    }
    return "UPDATE overview_word_grades SET gradable_words = gradable_words - 1, missed_words = missed_words - " +
           row + ".missed WHERE " + key + ";\n"
           "DELETE FROM overview_word_grades WHERE " + key + " AND gradable_words <= 0;\n";
}

// What one `overview_words` row adds to its application's quarter hour:
// passive words in an application only, `sign` 1 or -1.
std::string overviewWordQuarter(const std::string& row, int sign) {
    const std::string key = "input_source_id = " + row + ".input_source_id AND quarter = " + row +
                            ".timestamp / 900000 AND app_bundle_id = " + row + ".app_bundle_id";
    if (sign > 0) {
        return "INSERT INTO overview_app_quarters (input_source_id, quarter, app_bundle_id, words, clean_words)\n"
               "VALUES (" + row + ".input_source_id, " + row + ".timestamp / 900000, " + row + ".app_bundle_id, 1, " +
               row + ".clean)\n"
               "ON CONFLICT(input_source_id, quarter, app_bundle_id) DO UPDATE SET words = words + 1,\n"
               "    clean_words = clean_words + excluded.clean_words;\n";
    }
    return "UPDATE overview_app_quarters SET words = words - 1, clean_words = clean_words - " + row +
           ".clean WHERE " + key + ";\n"
           "DELETE FROM overview_app_quarters WHERE " + key + " AND words <= 0;\n";
}

std::string overviewWordInApp(const std::string& row) {
    return row + ".passive = 1 AND " + row + ".app_bundle_id IS NOT NULL AND " + row + ".app_bundle_id != ''";
}

// The bursts that hold the instant of `row` (an `overview_words` row): on the
// bursts' start index, no earlier than the longest burst allows.
std::string overviewWordBursts(const std::string& row) {
    return "SELECT b.id FROM typing_bursts b WHERE b.input_source_id = " + row + ".input_source_id\n"
           "  AND b.start_ts >= " + row + ".timestamp - (SELECT longest_ms FROM overview_burst_bound WHERE id = 1)\n"
           "  AND b.start_ts <= " + row + ".timestamp AND b.end_ts >= " + row + ".timestamp";
}

// What one `overview_words` row adds to the bursts that hold it: passive
// words in an application only, `sign` 1 or -1.
std::string overviewWordBurstShare(const std::string& row, int sign) {
    if (sign > 0) {
        return "INSERT INTO overview_burst_app_quarters (burst_id, quarter, app_bundle_id, chars, words)\n"
               "SELECT held.id, " + row + ".timestamp / 900000, " + row + ".app_bundle_id, COALESCE(" + row +
               ".word_length, 0), 1\n"
               "FROM (" + overviewWordBursts(row) + ") held WHERE true\n"
               "ON CONFLICT(burst_id, quarter, app_bundle_id) DO UPDATE SET chars = chars + excluded.chars,\n"
               "    words = words + 1;\n";
    }
    const std::string key = "quarter = " + row + ".timestamp / 900000 AND app_bundle_id = " + row +
                            ".app_bundle_id AND burst_id IN (" + overviewWordBursts(row) + ")";
    return "UPDATE overview_burst_app_quarters SET chars = chars - COALESCE(" + row + ".word_length, 0),"
           " words = words - 1 WHERE " + key + ";\n"
           "DELETE FROM overview_burst_app_quarters WHERE words <= 0 AND " + key + ";\n";
}

// What one `overview_words` row adds to the word counts of the bursts that
// hold it: every word, `sign` 1 or -1.
std::string overviewWordBurstCount(const std::string& row, int sign) {
    if (sign > 0) {
        return "INSERT INTO overview_burst_words (burst_id, words)\n"
               "SELECT held.id, 1 FROM (" + overviewWordBursts(row) + ") held WHERE true\n"
               "ON CONFLICT(burst_id) DO UPDATE SET words = words + 1;\n";
    }
    const std::string key = "burst_id IN (" + overviewWordBursts(row) + ")";
    return "UPDATE overview_burst_words SET words = words - 1 WHERE " + key + ";\n"
           "DELETE FROM overview_burst_words WHERE words <= 0 AND " + key + ";\n";
}

// A burst's word count and shares from the words the copy holds in its range.
std::string overviewBurstShares(const std::string& burst) {
    return "UPDATE overview_burst_bound SET longest_ms = MAX(longest_ms, " + burst + ".end_ts - " + burst +
           ".start_ts) WHERE id = 1;\n"
           "INSERT OR REPLACE INTO overview_burst_words (burst_id, words)\n"
           "SELECT " + burst + ".id, COUNT(*) FROM overview_words w WHERE w.input_source_id = " + burst +
           ".input_source_id\n"
           "  AND w.timestamp >= " + burst + ".start_ts AND w.timestamp <= " + burst + ".end_ts HAVING COUNT(*) > 0;\n"
           "INSERT OR REPLACE INTO overview_burst_app_quarters (burst_id, quarter, app_bundle_id, chars, words)\n"
           "SELECT " + burst + ".id, w.timestamp / 900000, w.app_bundle_id, SUM(COALESCE(w.word_length, 0)), COUNT(*)\n"
           "FROM overview_words w WHERE w.input_source_id = " + burst + ".input_source_id\n"
           "  AND w.timestamp >= " + burst + ".start_ts AND w.timestamp <= " + burst + ".end_ts AND " +
           overviewWordInApp("w") + "\n"
           "GROUP BY w.timestamp / 900000, w.app_bundle_id;\n";
}

std::string overviewWordGraded(const std::string& row) {
    return row + ".passive = 1 AND " + row + ".gradable = 1 AND " + row + ".word_key IS NOT NULL";
}

}  // namespace overview_word_sql

// One row per word of a source, kept by triggers: the columns the overview's
// whole-history reads test and sum, keyed in time order per source; and per
// source and lowered word the passive gradable words and their misses, and
// per source, application and UTC quarter hour its passive words, both kept
// by triggers on that copy: the whole history's graded counts are a sum over
// the vocabulary less the learned words, an application's words of a day a
// sum over the day's quarter hours (every zone's midnight falls on one);
// and per burst its words, and per burst, quarter hour and application the
// characters of the passive words it holds, kept by triggers on the copy and
// on the bursts (a word finds its bursts no further back than the longest
// burst). Only
// empty structures: the rows stored before are added in batches by
// `overview_words::runFill` after start-up. A row is reflected when its id is
// at most `filled_through_id` (filled) or above `fill_ceiling_id` (stored
// after the migration, kept by the triggers).
void v96_overview_words(Connection& db) {
    using namespace overview_word_sql;
    db.execute(R"sql(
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
INSERT OR IGNORE INTO overview_burst_bound (id, longest_ms)
SELECT 1, MAX(0, COALESCE(MAX(end_ts - start_ts), 0)) FROM typing_bursts;
)sql" +
               summaryFillState("overview_word_fill", "overview_words_ready"));
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_words_insert AFTER INSERT ON word_events\nWHEN " +
               overviewWordReflected("NEW") + "\nBEGIN\n" + overviewWordInsert("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_words_delete AFTER DELETE ON word_events\nWHEN " +
               overviewWordReflected("OLD") + "\nBEGIN\n" + overviewWordDelete("OLD") + "END;");
    db.execute(
        "CREATE TRIGGER IF NOT EXISTS trg_overview_words_update\n"
        "AFTER UPDATE OF input_source_id, timestamp, final_word, was_corrected, was_misspelled, is_real_word,\n"
        "    typing_domain, event_source, classification_source, app_bundle_id ON word_events\nWHEN " +
        overviewWordReflected("NEW") + "\nBEGIN\n" + overviewWordDelete("OLD") + overviewWordInsert("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_word_grades_insert AFTER INSERT ON overview_words\nWHEN " +
               overviewWordGraded("NEW") + "\nBEGIN\n" + overviewWordGrade("NEW", 1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_word_grades_delete AFTER DELETE ON overview_words\nWHEN " +
               overviewWordGraded("OLD") + "\nBEGIN\n" + overviewWordGrade("OLD", -1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_app_quarters_insert AFTER INSERT ON overview_words\nWHEN " +
               overviewWordInApp("NEW") + "\nBEGIN\n" + overviewWordQuarter("NEW", 1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_app_quarters_delete AFTER DELETE ON overview_words\nWHEN " +
               overviewWordInApp("OLD") + "\nBEGIN\n" + overviewWordQuarter("OLD", -1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_shares_word_insert\n"
               "AFTER INSERT ON overview_words\nWHEN " +
               overviewWordInApp("NEW") + "\nBEGIN\n" + overviewWordBurstShare("NEW", 1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_shares_word_delete\n"
               "AFTER DELETE ON overview_words\nWHEN " +
               overviewWordInApp("OLD") + "\nBEGIN\n" + overviewWordBurstShare("OLD", -1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_words_word_insert AFTER INSERT ON overview_words\n"
               "BEGIN\n" + overviewWordBurstCount("NEW", 1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_words_word_delete AFTER DELETE ON overview_words\n"
               "BEGIN\n" + overviewWordBurstCount("OLD", -1) + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_shares_insert AFTER INSERT ON typing_bursts\nBEGIN\n" +
               overviewBurstShares("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_shares_delete AFTER DELETE ON typing_bursts\nBEGIN\n"
               "DELETE FROM overview_burst_app_quarters WHERE burst_id = OLD.id;\n"
               "DELETE FROM overview_burst_words WHERE burst_id = OLD.id;\nEND;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_overview_burst_shares_update\n"
               "AFTER UPDATE OF id, input_source_id, start_ts, end_ts ON typing_bursts\nBEGIN\n"
               "DELETE FROM overview_burst_app_quarters WHERE burst_id = OLD.id;\n"
               "DELETE FROM overview_burst_words WHERE burst_id = OLD.id;\n" +
               overviewBurstShares("NEW") + "END;");
}

// The SQL of the correction time summaries' triggers.
namespace correction_time_sql {

// Whether a `word_event_hourly_words` row is reflected in the summaries:
// its word filled, or stored after the migration; and timed within the
// bounds the time lost reads (50 ms to 30 s).
std::string correctionTimeCounted(const std::string& row) {
    return row + ".duration_ms >= 50 AND " + row + ".duration_ms <= 30000 AND EXISTS (SELECT 1 FROM "
           "correction_time_fill WHERE " + row + ".word_event_id <= filled_through_id OR " + row +
           ".word_event_id > fill_ceiling_id)";
}

// The hour bucket of a row: a bucket holds the words after its start up to
// and including its end. And its length band.
std::string correctionTimeHour(const std::string& row) { return "(" + row + ".timestamp - 1) / 3600000"; }
std::string correctionTimeBand(const std::string& row) {
    return "CASE WHEN " + row + ".word_length >= 9 THEN 2 WHEN " + row + ".word_length >= 6 THEN 1 ELSE 0 END";
}

std::string correctionTimeAdd(const std::string& row) {
    return "INSERT INTO correction_time_hours (input_source_id, hour, band, clean_words, clean_ms)\n"
           "SELECT " + row + ".input_source_id, " + correctionTimeHour(row) + ", " + correctionTimeBand(row) + ", 1, " + row + ".duration_ms\n"
           "WHERE " + row + ".was_corrected = 0 AND " + row + ".word_length >= 3\n"
           "ON CONFLICT (input_source_id, hour, band) DO UPDATE SET clean_words = clean_words + 1,\n"
           "    clean_ms = clean_ms + excluded.clean_ms;\n"
           "INSERT OR REPLACE INTO correction_time_corrected_words\n"
           "    (input_source_id, timestamp, word_event_id, duration_ms, word_length)\n"
           "SELECT " + row + ".input_source_id, " + row + ".timestamp, " + row + ".word_event_id, " + row +
           ".duration_ms, " + row + ".word_length WHERE " + row + ".was_corrected = 1;\n";
}

std::string correctionTimeRemove(const std::string& row) {
    const std::string bucket = "input_source_id = " + row + ".input_source_id AND hour = " +
                               correctionTimeHour(row) + " AND band = " + correctionTimeBand(row);
    return "UPDATE correction_time_hours SET clean_words = clean_words - 1, clean_ms = clean_ms - " + row +
           ".duration_ms\nWHERE " + row + ".was_corrected = 0 AND " + row + ".word_length >= 3 AND " + bucket +
           ";\nDELETE FROM correction_time_hours WHERE " + bucket + " AND clean_words <= 0;\n"
           "DELETE FROM correction_time_corrected_words WHERE input_source_id = " + row +
           ".input_source_id AND timestamp = " + row + ".timestamp AND word_event_id = " + row + ".word_event_id;\n";
}

}  // namespace correction_time_sql

// What the time lost to corrections reads, per source: the clean timed words
// of three or more letters counted and summed per hour and length band, and
// the timed corrected words one by one (a few in a hundred), kept by triggers
// on the passive words' timing summary. Only empty structures: the words
// stored before are added in batches by `correction_time_summaries::runFill`
// after start-up. A row is reflected when its word's id is at most
// `filled_through_id` (filled) or above `fill_ceiling_id` (stored after the
// migration, kept by the triggers).
void v97_correction_time_summaries(Connection& db) {
    using namespace correction_time_sql;
    db.execute(R"sql(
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
)sql" +
               summaryFillState("correction_time_fill", "correction_time_summaries_ready"));
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_correction_time_insert AFTER INSERT ON word_event_hourly_words\nWHEN " +
               correctionTimeCounted("NEW") + "\nBEGIN\n" + correctionTimeAdd("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_correction_time_delete AFTER DELETE ON word_event_hourly_words\nWHEN " +
               correctionTimeCounted("OLD") + "\nBEGIN\n" + correctionTimeRemove("OLD") + "END;");
    // The summary's rows are only inserted and deleted; an update is taken as both.
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_correction_time_update_old AFTER UPDATE ON word_event_hourly_words\nWHEN " +
               correctionTimeCounted("OLD") + "\nBEGIN\n" + correctionTimeRemove("OLD") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_correction_time_update_new AFTER UPDATE ON word_event_hourly_words\nWHEN " +
               correctionTimeCounted("NEW") + "\nBEGIN\n" + correctionTimeAdd("NEW") + "END;");
}

namespace word_event_update_sql {

// An update trigger's column list ("a, b") and the test that one of them
// changed ("OLD.a IS NOT NEW.a OR ..."), for `AFTER UPDATE OF ... WHEN ...`.
struct ColumnsChanged {
    std::string columns;
    std::string changed;
};
ColumnsChanged ofColumns(std::span<const char* const> names) {
    ColumnsChanged out;
    for (const char* column : names) {
        out.columns += std::string(out.columns.empty() ? "" : ", ") + column;
        out.changed += std::string(out.changed.empty() ? "" : " OR ") + "OLD." + column + " IS NOT NEW." + column;
    }
    return out;
}

}  // namespace word_event_update_sql

namespace key_error_type_page_sql {

// Clears the page of `row` (OLD or NEW) when its word falls in the page's span.
std::string invalidate(const std::string& row) {
    const std::string pageMs = std::to_string(key_error_type_pages::kPageMs);
    return "UPDATE key_error_type_pages SET revision = revision + 1, stored = 0\nWHERE input_source_id = " + row +
           ".input_source_id AND page = " + row + ".timestamp / " + pageMs + " AND " + row + ".timestamp >= 0 AND " +
           row + ".timestamp < cutoff;\n";
}

}  // namespace key_error_type_page_sql

// The stored per-key error kinds of the words older than key_stats_v2's
// error-kind counters (`models/KeyErrorTypePages.hpp`). Empty: the first
// diagnosis computes and stores the pages.
void v99_key_error_type_page_totals(Connection& db) {
    using namespace key_error_type_page_sql;
    db.execute(R"sql(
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
)sql");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_key_error_type_pages_insert AFTER INSERT ON word_events\nBEGIN\n" +
               invalidate("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_key_error_type_pages_delete AFTER DELETE ON word_events\nBEGIN\n" +
               invalidate("OLD") + "END;");
    // The columns the counts select and attribute by; an update that leaves
    // them as they were changes no page.
    static constexpr const char* kColumns[] = {"timestamp",     "input_source_id", "error_types",          "error_keys",
                                               "intended_keys", "event_source",    "classification_source"};
    const auto [columns, changed] = word_event_update_sql::ofColumns(kColumns);
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_key_error_type_pages_update AFTER UPDATE OF " + columns +
               " ON word_events\nWHEN " + changed + "\nBEGIN\n" + invalidate("OLD") + invalidate("NEW") + "END;");
}

namespace spelling_flag_sql {

// Whether an update of a `word_events` row left the given columns (and its
// id) as they were: then only its spelling flags (`was_misspelled`,
// `is_real_word`) can have changed.
std::string unchangedBut(std::initializer_list<const char*> columns) {
    std::string out = "OLD.id = NEW.id";
    for (const char* column : columns) out += std::string(" AND OLD.") + column + " IS NEW." + column;
    return out;
}

// The `word_events` columns besides the flags that each summary reads.
const std::string& overviewWordOthersUnchanged() {
    static const std::string sql = unchangedBut({"input_source_id", "timestamp", "final_word", "was_corrected",
                                                 "typing_domain", "event_source", "classification_source",
                                                 "app_bundle_id"});
    return sql;
}
const std::string& drillWordOthersUnchanged() {
    static const std::string sql = unchangedBut({"input_source_id", "final_word", "timestamp", "was_corrected",
                                                 "event_source", "classification_source", "app_bundle_id"});
    return sql;
}

// The `overview_words` columns a `word_events` row's flags set, as the
// copy's fill writes them.
std::string clean(const std::string& row) {
    return "(CASE WHEN " + row + ".was_corrected = 0 AND COALESCE(" + row +
           ".was_misspelled, 0) = 0 THEN 1 ELSE 0 END)";
}
std::string gradable(const std::string& row) {
    return "(CASE WHEN COALESCE(" + row + ".typing_domain, 'unknown') NOT IN ('code', 'terminal') AND (COALESCE(" +
           row + ".is_real_word, 0) = 1 OR COALESCE(" + row + ".was_misspelled, 0) = 1) THEN 1 ELSE 0 END)";
}
std::string missed(const std::string& row) {
    return "(CASE WHEN " + row + ".was_corrected = 1 OR COALESCE(" + row + ".was_misspelled, 0) = 1 THEN 1 ELSE 0 END)";
}

std::string overviewWordFlagsDiffer() {
    return "(" + clean("OLD") + " <> " + clean("NEW") + " OR " + gradable("OLD") + " <> " + gradable("NEW") + " OR " +
           missed("OLD") + " <> " + missed("NEW") + ")";
}

// The word's row in the copy given its new flag columns, and in place what
// the copy's triggers would take off for the old row and add for the new
// one: its word's graded counts (passive gradable words) and its application
// quarter's clean words (passive words in an application). The row's
// passive mark, word key, application and time are those it had.
std::string overviewWordFlagsMoved() {
    const std::string passive = drill_word_summary_sql::Contribution("NEW").passive;
    const std::string gradeKey = "input_source_id = NEW.input_source_id AND word_key = LOWER(NEW.final_word)";
    const std::string was = gradable("OLD"), is = gradable("NEW");
    return "UPDATE overview_words SET clean = " + clean("NEW") + ", gradable = " + is + ", missed = " + missed("NEW") +
           "\nWHERE input_source_id = NEW.input_source_id AND timestamp = NEW.timestamp AND word_event_id = NEW.id;\n"
           "UPDATE overview_word_grades SET gradable_words = gradable_words - " + was + " + " + is + ",\n"
           "    missed_words = missed_words - " + was + " * " + missed("OLD") + " + " + is + " * " + missed("NEW") + "\n"
           "WHERE " + gradeKey + " AND " + passive + " AND (" + was + " = 1 OR " + is + " = 1);\n"
           "DELETE FROM overview_word_grades WHERE " + gradeKey + " AND gradable_words <= 0 AND " + was + " = 1 AND " +
           is + " = 0;\n"
           "INSERT INTO overview_word_grades (input_source_id, word_key, gradable_words, missed_words)\n"
           "SELECT NEW.input_source_id, LOWER(NEW.final_word), 1, " + missed("NEW") + "\n"
           "WHERE " + passive + " AND " + was + " = 0 AND " + is + " = 1\n"
           "ON CONFLICT(input_source_id, word_key) DO NOTHING;\n"
           "UPDATE overview_app_quarters SET clean_words = clean_words - " + clean("OLD") + " + " + clean("NEW") + "\n"
           "WHERE input_source_id = NEW.input_source_id AND quarter = NEW.timestamp / 900000\n"
           "  AND app_bundle_id = NEW.app_bundle_id AND " + passive + " AND NEW.app_bundle_id != ''\n"
           "  AND " + clean("OLD") + " <> " + clean("NEW") + ";\n";
}

// What a passive word's flags add to its drill word summary: of the real
// words, the corrected or misspelled ones, of those the ones typed in an
// application (the word's passive mark and application are those it had).
struct PassiveFlags {
    std::string real, wrong, inApp;

    explicit PassiveFlags(const std::string& row) {
        real = "(CASE WHEN " + row + ".is_real_word = 1 THEN 1 ELSE 0 END)";
        wrong = "(CASE WHEN " + row + ".is_real_word = 1 AND (" + row + ".was_corrected = 1 OR " + row +
                ".was_misspelled = 1) THEN 1 ELSE 0 END)";
        inApp = "(CASE WHEN " + row + ".is_real_word = 1 AND (" + row + ".was_corrected = 1 OR " + row +
                ".was_misspelled = 1) AND " + row + ".app_bundle_id IS NOT NULL AND " + row +
                ".app_bundle_id <> '' THEN 1 ELSE 0 END)";
    }
};

std::string drillWordFlagsDiffer() {
    const PassiveFlags was("OLD"), is("NEW");
    return "(" + was.real + " <> " + is.real + " OR " + was.wrong + " <> " + is.wrong + ")";
}

// The passive word's counts of its flags taken off for OLD and added for NEW
// in its drill word summary, in place: the word's passive and drill shares
// stay, and so does its summary row. The latest wrong word in an application
// is found as the summary's remove and add would find it.
std::string drillWordFlagsMoved() {
    using drill_word_summary_sql::Contribution;
    using drill_word_summary_sql::reflected;
    const PassiveFlags was("OLD"), is("NEW");
    const Contribution other("w");
    const auto moved = [](const std::string& column, const std::string& before, const std::string& after) {
        return "    " + column + " = " + column + " - " + before + " + " + after;
    };
    const std::string removed = "CASE WHEN " + was.inApp +
                                " = 0 OR OLD.timestamp < app_real_wrong_last_ms THEN app_real_wrong_last_ms ELSE (\n"
                                "        SELECT w.timestamp FROM word_events w\n"
                                "        WHERE w.final_word = OLD.final_word AND w.input_source_id = OLD.input_source_id\n"
                                "          AND " + Contribution::count(other.inApp) + " = 1 AND " + reflected("w") + "\n"
                                "        ORDER BY w.timestamp DESC LIMIT 1) END";
    const std::string added = "CASE WHEN " + is.inApp + " = 1 THEN NEW.timestamp END";
    return "UPDATE drill_word_summaries SET\n" + moved("passive_real_words", was.real, is.real) + ",\n" +
           moved("passive_real_wrong", was.wrong, is.wrong) + ",\n" + moved("app_real_wrong", was.inApp, is.inApp) +
           ",\n    app_real_wrong_last_ms = COALESCE(MAX(" + removed + ", " + added + "),\n        " + removed + ", " +
           added + ")\n"
           "WHERE input_source_id = NEW.input_source_id AND final_word = NEW.final_word;\n";
}

// The two update triggers of the overview's copy and of the drill word
// summaries, each a pair: with `unchanged`, the test that an update left every
// column but the spelling flags as it was (the flag trigger's case), the
// other files the row again.
void createOverviewWordUpdateTriggers(Connection& db, const std::string& unchanged) {
    using namespace overview_word_sql;
    // The column tests first: the summaries' own tests run only for the rows that pass them.
    db.execute("DROP TRIGGER IF EXISTS trg_overview_words_update");
    db.execute(
        "CREATE TRIGGER trg_overview_words_update\n"
        "AFTER UPDATE OF input_source_id, timestamp, final_word, was_corrected, was_misspelled, is_real_word,\n"
        "    typing_domain, event_source, classification_source, app_bundle_id ON word_events\nWHEN NOT (" +
        unchanged + ") AND " + overviewWordReflected("NEW") + "\nBEGIN\n" + overviewWordDelete("OLD") +
        overviewWordInsert("NEW") + "END;");
    db.execute("DROP TRIGGER IF EXISTS trg_overview_words_flags_update");
    db.execute("CREATE TRIGGER trg_overview_words_flags_update\n"
               "AFTER UPDATE OF was_misspelled, is_real_word ON word_events\nWHEN " +
               unchanged + " AND NEW.input_source_id IS NOT NULL AND " + overviewWordFlagsDiffer() + " AND " +
               overviewWordReflected("NEW") + "\nBEGIN\n" + overviewWordFlagsMoved() + "END;");
}
void createDrillWordUpdateTriggers(Connection& db, const std::string& unchanged) {
    using namespace drill_word_summary_sql;
    db.execute("DROP TRIGGER IF EXISTS trg_drill_word_summaries_update");
    db.execute(
        "CREATE TRIGGER trg_drill_word_summaries_update\n"
        "AFTER UPDATE OF input_source_id, final_word, timestamp, is_real_word, was_corrected, was_misspelled,\n"
        "    event_source, classification_source, app_bundle_id ON word_events\nWHEN NOT (" +
        unchanged + ") AND " + reflected("NEW") + "\nBEGIN\n" + removeRow("OLD") + addRow("NEW") + "END;");
    db.execute("DROP TRIGGER IF EXISTS trg_drill_word_summaries_flags_update");
    db.execute("CREATE TRIGGER trg_drill_word_summaries_flags_update\n"
               "AFTER UPDATE OF was_misspelled, is_real_word ON word_events\nWHEN " +
               unchanged + " AND " + Contribution("NEW").passive + " AND " + drillWordFlagsDiffer() + " AND " +
               reflected("NEW") + "\nBEGIN\n" + drillWordFlagsMoved() + "END;");
}

}  // namespace spelling_flag_sql

// An update that changes only a word's spelling flags (the misspelling
// repairs and the language re-score set them on many rows at once) adjusts
// its overview row, graded counts, application quarter and drill word
// summary in place; any other change of a column they read still takes the
// row off and files it again through the copy's and the summaries'
// triggers. Each pair of update triggers is exclusive: the old one now skips
// what the new one does. A flag change that moves none of a summary's
// figures leaves it alone.
void v100_spelling_flag_updates_in_place(Connection& db) {
    using namespace spelling_flag_sql;
    createOverviewWordUpdateTriggers(db, overviewWordOthersUnchanged());
    createDrillWordUpdateTriggers(db, drillWordOthersUnchanged());
}

// The mistype revision tells when the mistype pairs of the corrected words
// may have moved: an update of none of the columns their read tests or
// returns leaves it as it was. The spelling repairs set the flags of many
// corrected words, and each raised it.
void v101_mistype_revision_on_its_columns(Connection& db) {
    db.execute("DROP TRIGGER IF EXISTS mistype_evidence_revision_after_update");
    db.execute(mistypeRevisionUpdateTrigger(
        "UPDATE OF input_source_id, timestamp, was_corrected, first_attempt, final_word, error_positions, error_types,\n"
        "    app_bundle_id, event_source, classification_source"));
}

namespace word_corrected_count_sql {

// Whether a row counts in `word_corrected_counts`, whether the fill reflects
// it, and its count's increment and decrement.
std::string counted(const std::string& row) {
    return "(" + row + ".was_corrected = 1 AND " + row + ".final_word IS NOT NULL AND " +
           drill_word_summary_sql::Contribution(row).passive + ")";
}
std::string reflected(const std::string& row) {
    return "EXISTS (SELECT 1 FROM word_corrected_count_fill WHERE " + row + ".id <= filled_through_id OR " + row +
           ".id > fill_ceiling_id)";
}
std::string add(const std::string& row) {
    return "INSERT INTO word_corrected_counts (final_word, corrected_words)\nSELECT " + row +
           ".final_word, 1 WHERE " + counted(row) +
           "\nON CONFLICT(final_word) DO UPDATE SET corrected_words = corrected_words + 1;\n";
}
std::string remove(const std::string& row) {
    return "UPDATE word_corrected_counts SET corrected_words = corrected_words - 1\nWHERE final_word = " + row +
           ".final_word AND " + counted(row) + ";\nDELETE FROM word_corrected_counts WHERE final_word = " + row +
           ".final_word AND corrected_words <= 0;\n";
}

}  // namespace word_corrected_count_sql

// Per stored word, its corrected passive rows (any input source), kept by
// triggers: with the drill word summaries' passive counts, a word's share of
// corrected typing over all its history is a few rows, not every row of a
// word typed a hundred thousand times. The rows stored before are added by
// `summary_fills::runFills` after start-up, through the corrected-words index;
// as with the other summaries, a row is reflected once filled or when stored
// above the fill's ceiling.
void v102_word_corrected_counts(Connection& db) {
    db.execute(R"sql(
CREATE TABLE IF NOT EXISTS word_corrected_counts (
    final_word TEXT NOT NULL PRIMARY KEY,
    corrected_words INTEGER NOT NULL
) WITHOUT ROWID;
)sql" +
               summaryFillState("word_corrected_count_fill", "word_corrected_counts_ready"));
    using namespace word_corrected_count_sql;
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_word_corrected_counts_insert AFTER INSERT ON word_events\nWHEN " +
               counted("NEW") + " AND " + reflected("NEW") + "\nBEGIN\n" + add("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_word_corrected_counts_delete AFTER DELETE ON word_events\nWHEN " +
               counted("OLD") + " AND " + reflected("OLD") + "\nBEGIN\n" + remove("OLD") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_word_corrected_counts_update\n"
               "AFTER UPDATE OF final_word, was_corrected, event_source, classification_source, app_bundle_id\n"
               "    ON word_events\nWHEN (" + counted("OLD") + " OR " + counted("NEW") + ") AND " + reflected("NEW") +
               "\nBEGIN\n" + remove("OLD") + add("NEW") + "END;");
}

// The bursts that end after a time: a recent window's bursts are a range of
// it, where by their start every older burst is read (a burst may span the
// window's start).
void v103_typing_bursts_end_index(Connection& db) {
    db.execute("CREATE INDEX IF NOT EXISTS idx_typing_bursts_end ON typing_bursts(end_ts)");
}

// The spelling repairs of earlier versions changed the flags of past days
// without the insights' correct words per application and word length, which
// kept the counts of the flags before: where a repair ran, the next
// evaluation aggregates every day again.
void v104_insight_aggregates_after_spelling_repairs(Connection& db) {
    db.execute("UPDATE insight_eval_state SET last_success_ms = NULL\n"
               "WHERE EXISTS (SELECT 1 FROM settings WHERE key GLOB 'spell_backfill_v[0-9]*_done')");
}

// The rollover evidence kept per page of word ids
// (`models/RolloverEvidencePages.hpp`). Empty: the next mastery run that needs
// the evidence computes and stores the pages.
void v105_rollover_evidence_pages(Connection& db) {
    db.execute(R"sql(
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
)sql");
    const std::string bits = std::to_string(rollover_evidence_pages::kPageIdBits);
    const auto invalidate = [&](const std::string& row) {
        return "UPDATE rollover_evidence_pages SET revision = revision + 1, stored = 0 WHERE page = " + row +
               ".id >> " + bits + ";\n";
    };
    // Only a word with a transposition adds evidence; the reads select by the same test.
    const auto transposed = [](const std::string& row) { return row + ".error_types LIKE '%transposition%'"; };
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_rollover_evidence_pages_insert AFTER INSERT ON word_events\nWHEN " +
               transposed("NEW") + "\nBEGIN\n" + invalidate("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_rollover_evidence_pages_delete AFTER DELETE ON word_events\nWHEN " +
               transposed("OLD") + "\nBEGIN\n" + invalidate("OLD") + "END;");
    // The columns the evidence reads and selects by; the spelling repairs'
    // flag updates name none of them.
    static constexpr const char* kColumns[] = {"id",           "input_source_id", "final_word",
                                               "error_positions", "error_types",  "event_source",
                                               "classification_source", "app_bundle_id"};
    const auto [columns, changed] = word_event_update_sql::ofColumns(kColumns);
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_rollover_evidence_pages_update AFTER UPDATE OF " + columns +
               " ON word_events\nWHEN (" + transposed("OLD") + " OR " + transposed("NEW") + ") AND (" + changed +
               ")\nBEGIN\n" + invalidate("OLD") + invalidate("NEW") + "END;");
}

// The weakness tally kept per source and UTC day (`models/WeaknessTallyDays.hpp`).
// Empty: the next diagnosis stores the days it reads.
void v106_weakness_tally_days(Connection& db) {
    db.execute(R"sql(
CREATE TABLE IF NOT EXISTS weakness_tally_days (
    input_source_id TEXT NOT NULL,
    day_start_ms INTEGER NOT NULL,
    generation INTEGER NOT NULL,
    zone TEXT NOT NULL,
    format INTEGER NOT NULL,
    tally BLOB NOT NULL,
    PRIMARY KEY (input_source_id, day_start_ms)
);
)sql");
    const std::string dayMs = std::to_string(weakness_tally_days::kDayMs);
    const auto forget = [&](const std::string& row) {
        return "DELETE FROM weakness_tally_days WHERE input_source_id = " + row + ".input_source_id AND day_start_ms = " +
               row + ".timestamp - " + row + ".timestamp % " + dayMs + ";\n";
    };
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_weakness_tally_days_insert AFTER INSERT ON word_events\nBEGIN\n" +
               forget("NEW") + "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_weakness_tally_days_delete AFTER DELETE ON word_events\nBEGIN\n" +
               forget("OLD") + "END;");
    // The columns the tally reads and selects by; the capture's trigram stamps name none of them.
    static constexpr const char* kColumns[] = {
        "id",         "timestamp",     "input_source_id", "app_bundle_id", "first_attempt",
        "final_word", "was_corrected", "was_misspelled",  "is_real_word",  "intended_keys",
        "error_keys", "duration_ms",   "typing_domain",   "event_source",  "classification_source"};
    const auto [columns, changed] = word_event_update_sql::ofColumns(kColumns);
    db.execute("CREATE TRIGGER IF NOT EXISTS trg_weakness_tally_days_update AFTER UPDATE OF " + columns +
               " ON word_events\nWHEN " + changed + "\nBEGIN\n" + forget("OLD") + forget("NEW") + "END;");
}

// The mistype evidence reads the last 14 days (from local midnight): an update
// of a row more than 16 days older than the newest word moves none of its
// pairs, now or later, and leaves the revision. The classification repairs
// rewrite old corrected words on every launch, and each raised it, so the
// evidence was read again at every launch.
void v107_mistype_revision_recent_rows(Connection& db) {
    db.execute("DROP TRIGGER IF EXISTS mistype_evidence_revision_after_update");
    db.execute(mistypeRevisionUpdateTrigger(
        "UPDATE OF input_source_id, timestamp, was_corrected, first_attempt, final_word, error_positions, error_types,\n"
        "    app_bundle_id, event_source, classification_source",
        // 16 days
        "MAX(OLD.timestamp, NEW.timestamp) >= (SELECT MAX(timestamp) FROM word_events) - 1382400000"));
}

// The classification stamps (the pipeline's, shortly after a corrected word
// is stored, and the repair sweep's, 500 old words a launch) set
// `classification_source`, which the summaries read only for rows stored as
// 'legacy' or with no source: on any other row it moves none of their
// figures. Their update triggers took each stamped row off and filed it
// again: on a five-year history the stamp's statement took 0.15 ms, and now
// 0.03 ms. Each now skips an update whose only change it reads is that one;
// the flag triggers of a pair take the same test, so a flag change beside
// such a stamp is still filed in place.
void v108_summaries_skip_unread_classification_source(Connection& db) {
    using namespace spelling_flag_sql;
    const std::string unread = " AND (OLD.classification_source IS NEW.classification_source OR "
                               "(NEW.event_source IS NOT NULL AND NEW.event_source != 'legacy'))";
    const std::string overviewUnchanged =
        unchangedBut({"input_source_id", "timestamp", "final_word", "was_corrected", "typing_domain", "event_source",
                      "app_bundle_id"}) + unread;
    const std::string drillUnchanged =
        unchangedBut({"input_source_id", "final_word", "timestamp", "was_corrected", "event_source", "app_bundle_id"}) +
        unread;
    createOverviewWordUpdateTriggers(db, overviewUnchanged);
    createDrillWordUpdateTriggers(db, drillUnchanged);
    db.execute("DROP TRIGGER IF EXISTS trg_word_event_summaries_update");
    db.execute("CREATE TRIGGER trg_word_event_summaries_update\n"
               "AFTER UPDATE OF input_source_id, timestamp, final_word, was_corrected, duration_ms, event_source,\n"
               "    classification_source, app_bundle_id ON word_events\nWHEN NOT (" +
               unchangedBut({"input_source_id", "timestamp", "final_word", "was_corrected", "duration_ms",
                             "event_source", "app_bundle_id"}) +
               unread +
               ") AND EXISTS (\n"
               "    SELECT 1 FROM word_event_summary_fill WHERE NEW.id <= filled_through_id OR NEW.id > fill_ceiling_id)\n" +
               kWordEventSummariesUpdateBody + "END;");
    {
        using namespace word_corrected_count_sql;
        db.execute("DROP TRIGGER IF EXISTS trg_word_corrected_counts_update");
        db.execute("CREATE TRIGGER trg_word_corrected_counts_update\n"
                   "AFTER UPDATE OF final_word, was_corrected, event_source, classification_source, app_bundle_id\n"
                   "    ON word_events\nWHEN (" + counted("OLD") + " OR " + counted("NEW") + ") AND NOT (" +
                   unchangedBut({"final_word", "was_corrected", "event_source", "app_bundle_id"}) + unread +
                   ") AND " + reflected("NEW") + "\nBEGIN\n" + remove("OLD") + add("NEW") + "END;");
    }
}

}  // namespace tarnwick::migration_bodies
