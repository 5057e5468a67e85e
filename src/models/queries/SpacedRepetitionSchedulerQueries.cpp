#include "models/queries/SpacedRepetitionSchedulerQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::spaced_repetition_scheduler_queries {

std::optional<ArcFocus> activeArcFocus(Connection& db, const std::string& target, const std::string& targetType,
                                       const std::string& inputSourceId) {
    auto row = db.prepare(
        "SELECT id, arc_step, arc_size, last_advanced_drill_session FROM bottleneck_focus "
        "WHERE target = ? AND target_type = ? AND input_source_id = ? AND status = ? ORDER BY id DESC LIMIT 1");
    row.bindAll(target, targetType, inputSourceId, std::string("active"));
    if (!row.step()) return std::nullopt;
    return ArcFocus{row.column<std::int64_t>(0), row.column<std::int64_t>(1), row.column<std::int64_t>(2),
                    row.column<std::optional<std::int64_t>>(3)};
}

void markDrillSessionApplied(Connection& db, std::int64_t focusId, std::int64_t drillSessionId) {
    db.run("UPDATE bottleneck_focus SET last_advanced_drill_session = ? WHERE id = ?", drillSessionId, focusId);
}

void advanceArc(Connection& db, std::int64_t focusId, std::int64_t arcStep, std::int64_t drillSessionId,
                std::int64_t nextDueAtMs) {
    db.run(
        "UPDATE bottleneck_focus SET arc_step = ?, last_advanced_drill_session = ?, next_due_at_ms = ? "
        "WHERE id = ?",
        arcStep, drillSessionId, nextDueAtMs, focusId);
}

void endArc(Connection& db, std::int64_t focusId, std::int64_t arcStep, std::int64_t drillSessionId,
            std::int64_t transferTestId) {
    db.run(
        "UPDATE bottleneck_focus SET arc_step = ?, last_advanced_drill_session = ?, transfer_test_id = ?, "
        "next_due_at_ms = NULL WHERE id = ?",
        arcStep, drillSessionId, transferTestId, focusId);
}

std::optional<std::int64_t> newestScheduledTransferTestId(Connection& db, const std::string& target,
                                                          const std::string& targetType) {
    return db.fetchOne<std::int64_t>(
        "SELECT id FROM transfer_tests WHERE target = ? AND target_type = ? AND status = 'scheduled' "
        "ORDER BY id DESC LIMIT 1",
        target, targetType);
}

}  // namespace tarnwick::spaced_repetition_scheduler_queries
