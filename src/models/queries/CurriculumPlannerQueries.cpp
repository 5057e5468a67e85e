#include "models/queries/CurriculumPlannerQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::curriculum_planner_queries {

namespace {

// The outcome of a step given up on.
const std::string kAbandoned = "abandoned";

constexpr std::string_view kStepColumns =
    "id, session_id, ordinal, target, target_type, drill_type, exercise_format, rationale,\n"
    "severity_snapshot, expected_transfer_window_ms, projected_lift_wpm,\n"
    "plan_item_rationale_json, created_at_ms";

std::string_view textOrEmpty(const Statement& row, int column) { return query_conventions::optionalTextView(row, column).value_or(""); }

StepRow stepRow(const Statement& row) {
    return {row.column<std::optional<std::int64_t>>(0),
            row.column<std::optional<std::int64_t>>(1),
            row.column<std::optional<std::int64_t>>(2),
            query_conventions::optionalTextView(row, 3),
            query_conventions::optionalTextView(row, 4),
            query_conventions::optionalTextView(row, 5),
            query_conventions::optionalTextView(row, 6),
            query_conventions::optionalTextView(row, 7),
            row.column<std::optional<double>>(8),
            row.column<std::optional<std::int64_t>>(9),
            row.column<std::optional<double>>(10),
            query_conventions::optionalTextView(row, 11),
            row.column<std::optional<std::int64_t>>(12)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Planner inputs

std::optional<BurstTotals> burstTotals(Connection& db, const std::string& inputSourceId, std::int64_t endAfterMs,
                                       std::int64_t startByMs) {
    // The bursts by their end: by source and start, every older burst is read.
    auto statement = db.cached(
        "SELECT\n    COALESCE(SUM(char_count), 0) AS chars,\n    COALESCE(SUM(CASE WHEN end_ts > start_ts THEN "
        "end_ts - start_ts ELSE 0 END), 0) AS duration_ms\nFROM typing_bursts INDEXED BY idx_typing_bursts_end\n"
        "WHERE input_source_id = ?\n  AND end_ts > ?\n  AND start_ts <= ?");
    statement->bindAll(inputSourceId, endAfterMs, startByMs);
    if (!statement->step()) return std::nullopt;
    return BurstTotals{statement->column<double>(0), statement->column<double>(1)};
}

std::vector<std::optional<std::string>> recentDrillTypes(Connection& db, std::int64_t limit) {
    return db.fetchColumn<std::optional<std::string>>(
        "SELECT drill_type FROM curriculum_steps\nWHERE outcome IS NULL OR outcome != ?\nORDER BY id DESC\nLIMIT ?",
        kAbandoned, limit);
}

std::vector<std::optional<std::string>> recentWordTargets(Connection& db, std::int64_t sinceMs) {
    return db.fetchColumn<std::optional<std::string>>(
        "SELECT DISTINCT LOWER(target)\nFROM curriculum_steps\nWHERE target_type = 'word'\n  AND created_at_ms "
        ">= ?\n  AND (outcome IS NULL OR outcome != ?)",
        sinceMs, kAbandoned);
}

void visitRecentTargets(Connection& db, std::string_view excludedType, std::int64_t sinceMs,
                        const std::function<void(const StepTarget&)>& visit) {
    auto statement = db.cached(
        "SELECT DISTINCT target, target_type\nFROM curriculum_steps\nWHERE target_type != ?\n  AND created_at_ms >= "
        "?\n  AND (outcome IS NULL OR outcome != ?)");
    statement->bindAll(excludedType, sinceMs, kAbandoned);
    while (statement->step()) visit({textOrEmpty(*statement, 0), textOrEmpty(*statement, 1)});
}

void visitActiveArcFoci(Connection& db, const std::string& inputSourceId,
                        const std::function<void(const ArcFocus&)>& visit) {
    auto statement = db.cached(
        "SELECT target, target_type, arc_step, arc_size,\n       next_due_at_ms, transfer_test_id\nFROM "
        "bottleneck_focus\nWHERE status = ?\n  AND input_source_id = ?");
    statement->bindAll(std::string("active"), inputSourceId);
    while (statement->step()) {
        visit({textOrEmpty(*statement, 0), textOrEmpty(*statement, 1),
               statement->column<std::optional<std::int64_t>>(2), statement->column<std::optional<std::int64_t>>(3),
               statement->column<std::optional<std::int64_t>>(4), !statement->isNull(5)});
    }
}

// ---------------------------------------------------------------------------
// Sessions and steps

void completeOpenSessions(Connection& db, std::int64_t completedAtMs) {
    db.run("UPDATE curriculum_sessions\n   SET completed_at_ms = ?\n WHERE completed_at_ms IS NULL", completedAtMs);
}

std::int64_t insertSession(Connection& db, std::int64_t createdAtMs, std::int64_t stepCount,
                           const std::string& inputSourceId) {
    db.run("INSERT INTO curriculum_sessions (created_at_ms, step_count, input_source_id) VALUES (?, ?, ?)", createdAtMs,
           stepCount, inputSourceId);
    return db.lastInsertRowid();
}

std::int64_t insertStep(Connection& db, const NewStep& step) {
    db.run(
        "INSERT INTO curriculum_steps\n    (session_id, ordinal, target, target_type, drill_type,\n     "
        "exercise_format, rationale, severity_snapshot, expected_transfer_window_ms,\n     "
        "projected_lift_wpm, plan_item_rationale_json,\n     created_at_ms)\nVALUES (?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)",
        step.sessionId, step.ordinal, step.target, step.targetType, step.drillType, step.exerciseFormat, step.rationale,
        step.severitySnapshot, step.expectedTransferWindowMs, step.projectedLiftWpm, step.planItemRationaleJson,
        step.createdAtMs);
    return db.lastInsertRowid();
}

std::optional<OpenSession> openSession(Connection& db, const std::string& inputSourceId) {
    auto session = db.cached(
        "SELECT id, created_at_ms, step_count FROM curriculum_sessions\nWHERE completed_at_ms IS NULL\n  AND "
        "(input_source_id IS NULL OR input_source_id = ?)\nORDER BY id DESC\nLIMIT 1");
    session->bindAll(inputSourceId);
    if (!session->step()) return std::nullopt;
    return OpenSession{session->column<std::optional<std::int64_t>>(0).value_or(0),
                       session->column<std::optional<std::int64_t>>(1).value_or(0),
                       session->column<std::optional<std::int64_t>>(2).value_or(0)};
}

void visitStepsToDo(Connection& db, std::int64_t sessionId, const std::function<void(const StepRow&)>& visit) {
    auto steps = db.cached("SELECT " + std::string(kStepColumns) +
                           "\nFROM curriculum_steps\nWHERE session_id = ? AND completed_at_ms IS NULL\n  AND "
                           "(curriculum_steps.target_type != 'word'\n       OR NOT EXISTS (\n           SELECT 1 FROM "
                           "user_word_mastery\n           WHERE word = curriculum_steps.target\n             AND "
                           "graduated_at_ms IS NOT NULL\n       ))\nORDER BY ordinal ASC");
    steps->bindAll(sessionId);
    while (steps->step()) visit(stepRow(*steps));
}

void visitFirstStepToDo(Connection& db, std::int64_t sessionId, const std::function<void(const StepRow&)>& visit) {
    auto statement = db.cached("SELECT " + std::string(kStepColumns) +
                               "\nFROM curriculum_steps\nWHERE session_id = ? AND completed_at_ms IS "
                               "NULL\nORDER BY ordinal ASC\nLIMIT 1");
    statement->bindAll(sessionId);
    if (statement->step()) visit(stepRow(*statement));
}

bool completeStep(Connection& db, std::int64_t stepId, std::string_view outcome, std::int64_t completedAtMs) {
    db.run(
        "UPDATE curriculum_steps\n   SET outcome = ?, completed_at_ms = ?\n WHERE id = ?\n   AND "
        "completed_at_ms IS NULL\n   AND session_id IN (\n       SELECT id FROM curriculum_sessions\n       "
        "WHERE completed_at_ms IS NULL\n   )",
        outcome, completedAtMs, stepId);
    return db.changes() > 0;
}

std::optional<std::int64_t> sessionOfStep(Connection& db, std::int64_t stepId) {
    return db.fetchOne<std::int64_t>("SELECT session_id FROM curriculum_steps WHERE id = ?", stepId);
}

void completeSession(Connection& db, std::int64_t sessionId, std::int64_t completedAtMs) {
    db.run("UPDATE curriculum_sessions\n   SET completed_at_ms = ?\n WHERE id = ? AND completed_at_ms IS NULL",
           completedAtMs, sessionId);
}

}  // namespace tarnwick::curriculum_planner_queries
