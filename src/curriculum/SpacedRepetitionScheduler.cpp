#include "curriculum/SpacedRepetitionScheduler.hpp"

#include <algorithm>

#include "learner/LearnerQueries.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::SpacedRepetitionScheduler {

namespace {

// A drill below the floor for its reps or its length is an abandoned session;
// low accuracy still counts as practice.
bool isAbandonment(const DrillQualityVerdict& verdict) {
    return verdict.belowFloor && *verdict.belowFloor != DrillQualityVerdict::Reason::accuracyBelow70pct;
}

}  // namespace

MissingTransferTestId::MissingTransferTestId(std::string target_, std::string targetType_)
    : std::runtime_error("No scheduled transfer test for " + targetType_ + " target after the arc ended"),
      target(std::move(target_)),
      targetType(std::move(targetType_)) {}

AdvanceOutcome advance(const std::string& target, const std::string& targetType, const std::string& inputSourceId,
                       const DrillQualityVerdict& verdict, std::int64_t drillSessionId, std::int64_t nowMs,
                       Connection& db) {
    auto row = db.prepare(
        "SELECT id, arc_step, arc_size, last_advanced_drill_session FROM bottleneck_focus "
        "WHERE target = ? AND target_type = ? AND input_source_id = ? AND status = ? ORDER BY id DESC LIMIT 1");
    row.bindAll(target, targetType, inputSourceId, std::string("active"));
    if (!row.step()) return {};
    const auto id = row.column<std::int64_t>(0);
    const auto arcStep = row.column<std::int64_t>(1);
    const auto arcSize = row.column<std::int64_t>(2);
    const auto lastSession = row.column<std::optional<std::int64_t>>(3);
    row.reset();

    if (lastSession && *lastSession == drillSessionId) return {AdvanceOutcome::Kind::alreadyApplied};
    if (isAbandonment(verdict)) {
        db.run("UPDATE bottleneck_focus SET last_advanced_drill_session = ? WHERE id = ?", drillSessionId, id);
        return {};
    }
    const std::int64_t newStep = arcStep + 1;
    const std::int64_t arcLength = arcSize < 1 ? kDefaultArcSize : arcSize;
    if (newStep < arcLength) {
        const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(newStep - 1, 0, 3));
        const std::int64_t nextDue = nowMs + kReviewIntervalsMs[index];
        db.run("UPDATE bottleneck_focus SET arc_step = ?, last_advanced_drill_session = ?, next_due_at_ms = ? "
               "WHERE id = ?",
               newStep, drillSessionId, nextDue, id);
        return {AdvanceOutcome::Kind::advanced, newStep};
    }

    learner::scheduleTransferTest(db, {target, targetType, nowMs, kTransferWindowMs, std::to_string(drillSessionId),
                                     std::string(kArcTerminalRationale), std::nullopt, 0.0, 0});
    const auto testId = db.fetchOne<std::int64_t>(
        "SELECT id FROM transfer_tests WHERE target = ? AND target_type = ? AND status = 'scheduled' "
        "ORDER BY id DESC LIMIT 1",
        target, targetType);
    if (!testId) throw MissingTransferTestId(target, targetType);
    db.run("UPDATE bottleneck_focus SET arc_step = ?, last_advanced_drill_session = ?, transfer_test_id = ?, "
           "next_due_at_ms = NULL WHERE id = ?",
           newStep, drillSessionId, *testId, id);
    return {AdvanceOutcome::Kind::terminated, 0, *testId};
}

}  // namespace tarnwick::SpacedRepetitionScheduler
