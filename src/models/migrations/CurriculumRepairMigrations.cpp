// v75 to v83: curriculum, transfer-test and word-mastery repairs; v98: the input source of a
// curriculum session.
#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"

namespace tarnwick::migration_bodies {

using namespace migration_support;

namespace {

// The column test of a table that must exist: a missing table fails.
void requireTable(Connection& db, const char* table) {
    if (!db.tableExists(table)) failMigration(std::string("no such table: ") + table);
}

}  // namespace

void v75_transfer_test_window_rationale(Connection& db) {
    requireTable(db, "transfer_tests");
    addColumnIfMissing(db, "transfer_tests", "window_rationale",
                       R"sql(ALTER TABLE transfer_tests ADD COLUMN window_rationale TEXT NULL)sql");
    db.execute(R"sql(
UPDATE transfer_tests SET window_rationale = 'legacy: pre-m33 fixed window' WHERE window_rationale IS NULL
)sql");
}

void v77_bottleneck_focus_arc_columns(Connection& db) {
    requireTable(db, "bottleneck_focus");
    addColumnIfMissing(db, "bottleneck_focus", "arc_step",
                       R"sql(ALTER TABLE bottleneck_focus ADD COLUMN arc_step INTEGER NOT NULL DEFAULT 0)sql");
    addColumnIfMissing(db, "bottleneck_focus", "arc_size",
                       R"sql(ALTER TABLE bottleneck_focus ADD COLUMN arc_size INTEGER NOT NULL DEFAULT 4)sql");
    addColumnIfMissing(db, "bottleneck_focus", "next_due_at_ms",
                       R"sql(ALTER TABLE bottleneck_focus ADD COLUMN next_due_at_ms INTEGER NULL)sql");
    addColumnIfMissing(db, "bottleneck_focus", "last_advanced_drill_session",
                       R"sql(ALTER TABLE bottleneck_focus ADD COLUMN last_advanced_drill_session INTEGER NULL)sql");
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_bottleneck_focus_due ON bottleneck_focus(next_due_at_ms)
    WHERE status = 'active' AND next_due_at_ms IS NOT NULL
)sql");
}

void v78_drill_sessions_quality(Connection& db) {
    db.execute(R"sql(
ALTER TABLE drill_sessions ADD COLUMN quality_verdict TEXT NULL;
ALTER TABLE drill_sessions ADD COLUMN quality_reason TEXT NULL;
)sql");
}

void v79_pathology_mastery_error_rate_snapshot(Connection& db) {
    requireTable(db, "pathology_mastery");
    addColumnIfMissing(db, "pathology_mastery", "error_rate_at_graduation_ms",
                       R"sql(ALTER TABLE pathology_mastery ADD COLUMN error_rate_at_graduation_ms REAL NULL)sql");
}

void v80_curriculum_step_projected_lift_display(Connection& db) {
    requireTable(db, "curriculum_steps");
    addColumnIfMissing(db, "curriculum_steps", "projected_lift_wpm",
                       R"sql(ALTER TABLE curriculum_steps ADD COLUMN projected_lift_wpm REAL NOT NULL DEFAULT 0)sql");
    addColumnIfMissing(db, "curriculum_steps", "plan_item_rationale_json",
                       R"sql(ALTER TABLE curriculum_steps ADD COLUMN plan_item_rationale_json TEXT NULL)sql");
}

void v81_curriculum_completion_observer_indexes(Connection& db) {
    db.execute(R"sql(
CREATE INDEX IF NOT EXISTS idx_curriculum_steps_completed_at ON curriculum_steps(completed_at_ms);
CREATE INDEX IF NOT EXISTS idx_curriculum_sessions_completed_at ON curriculum_sessions(completed_at_ms);
)sql");
}

void v82_clear_stale_word_transfer_followups(Connection& db) {
    const std::int64_t now = nowMilliseconds();
    db.run(R"sql(
UPDATE curriculum_steps SET outcome = 'skipped', completed_at_ms = ?1
WHERE completed_at_ms IS NULL
  AND target_type = 'word' AND drill_type = 'wordReplay' AND rationale = 'transferFollowUp'
  AND EXISTS (SELECT 1 FROM curriculum_sessions AS s
              WHERE s.id = curriculum_steps.session_id AND s.completed_at_ms IS NULL)
  AND EXISTS (SELECT 1 FROM user_word_mastery AS m
              WHERE m.word = curriculum_steps.target AND m.transfer_gap_value > 0)
  AND EXISTS (SELECT 1 FROM transfer_tests AS t
              WHERE t.target = curriculum_steps.target AND t.target_type = 'word' AND t.status = 'scheduled'))sql",
           now);
    db.run(R"sql(
UPDATE curriculum_sessions SET completed_at_ms = ?1
WHERE completed_at_ms IS NULL
  AND EXISTS (
      SELECT 1 FROM curriculum_steps AS c
      WHERE c.session_id = curriculum_sessions.id
        AND c.completed_at_ms = ?1 AND c.outcome = 'skipped'
        AND c.target_type = 'word' AND c.drill_type = 'wordReplay' AND c.rationale = 'transferFollowUp'
        AND EXISTS (SELECT 1 FROM user_word_mastery AS m WHERE m.word = c.target AND m.transfer_gap_value > 0)
        AND EXISTS (SELECT 1 FROM transfer_tests AS t
                    WHERE t.target = c.target AND t.target_type = 'word' AND t.status = 'scheduled'))
  AND NOT EXISTS (SELECT 1 FROM curriculum_steps AS o
                  WHERE o.session_id = curriculum_sessions.id AND o.completed_at_ms IS NULL))sql",
           now);
    db.execute(R"sql(
UPDATE user_word_mastery SET transfer_gap_value = 0
WHERE transfer_gap_value > 0
  AND EXISTS (SELECT 1 FROM transfer_tests AS t
              WHERE t.target = user_word_mastery.word AND t.target_type = 'word' AND t.status = 'scheduled')
)sql");
}

void v83_remove_nonreal_word_mastery_candidates(Connection& db) {
    const std::int64_t now = nowMilliseconds();
    db.execute(R"sql(
DROP TABLE IF EXISTS temp.v83_nonreal_word_mastery;
DROP TABLE IF EXISTS temp.v83_real_word_evidence;
CREATE TEMP TABLE v83_real_word_evidence (word TEXT PRIMARY KEY);
)sql");
    db.run(R"sql(
INSERT OR IGNORE INTO v83_real_word_evidence (word)
SELECT LOWER(final_word) FROM word_events
WHERE final_word IS NOT NULL AND final_word <> ''
  AND app_bundle_id IS NOT NULL AND app_bundle_id <> '' AND app_bundle_id <> ?1
  AND COALESCE(is_real_word, 0) = 1)sql",
           kDrillBundleId);
    db.execute(R"sql(
INSERT OR IGNORE INTO v83_real_word_evidence (word)
SELECT word FROM learned_words WHERE learned_at IS NOT NULL AND removed_at IS NULL;
CREATE TEMP TABLE v83_nonreal_word_mastery AS
SELECT m.word AS word FROM user_word_mastery AS m
WHERE NOT EXISTS (SELECT 1 FROM v83_real_word_evidence AS e WHERE e.word = m.word);
)sql");
    db.run(R"sql(
UPDATE curriculum_steps SET outcome = 'skipped', completed_at_ms = ?1
WHERE completed_at_ms IS NULL AND target_type = 'word'
  AND target IN (SELECT word FROM v83_nonreal_word_mastery))sql",
           now);
    db.run(R"sql(
UPDATE curriculum_sessions SET completed_at_ms = ?1
WHERE completed_at_ms IS NULL
  AND EXISTS (SELECT 1 FROM curriculum_steps AS c
              WHERE c.session_id = curriculum_sessions.id AND c.completed_at_ms = ?1 AND c.outcome = 'skipped'
                AND c.target_type = 'word' AND c.target IN (SELECT word FROM v83_nonreal_word_mastery))
  AND NOT EXISTS (SELECT 1 FROM curriculum_steps AS o
                  WHERE o.session_id = curriculum_sessions.id AND o.completed_at_ms IS NULL))sql",
           now);
    db.run(R"sql(
UPDATE transfer_tests SET status = 'expired', resolved_at_ms = ?1
WHERE status = 'scheduled' AND target_type = 'word' AND target IN (SELECT word FROM v83_nonreal_word_mastery))sql",
           now);
    db.execute(R"sql(
DELETE FROM user_word_mastery_daily WHERE word IN (SELECT word FROM v83_nonreal_word_mastery);
DELETE FROM user_word_mastery WHERE word IN (SELECT word FROM v83_nonreal_word_mastery);
DROP TABLE IF EXISTS temp.v83_nonreal_word_mastery;
DROP TABLE IF EXISTS temp.v83_real_word_evidence;
)sql");
}

// The keyboard input source a curriculum session was planned for. Sessions
// stored before keep none and are taken as planned for any source.
void v98_curriculum_sessions_input_source(Connection& db) {
    requireTable(db, "curriculum_sessions");
    addColumnIfMissing(db, "curriculum_sessions", "input_source_id",
                       R"sql(ALTER TABLE curriculum_sessions ADD COLUMN input_source_id TEXT NULL)sql");
}

}  // namespace tarnwick::migration_bodies
