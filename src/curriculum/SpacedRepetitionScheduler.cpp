#include "curriculum/SpacedRepetitionScheduler.hpp"

#include <algorithm>

#include "models/queries/LearnerQueries.hpp"
#include "models/queries/SpacedRepetitionSchedulerQueries.hpp"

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
    const auto focus = spaced_repetition_scheduler_queries::activeArcFocus(db, target, targetType, inputSourceId);
    if (!focus) return {};

    if (focus->lastAdvancedDrillSession && *focus->lastAdvancedDrillSession == drillSessionId) {
        return {AdvanceOutcome::Kind::alreadyApplied};
    }
    if (isAbandonment(verdict)) {
        spaced_repetition_scheduler_queries::markDrillSessionApplied(db, focus->id, drillSessionId);
        return {};
    }
    const std::int64_t newStep = focus->arcStep + 1;
    const std::int64_t arcLength = focus->arcSize < 1 ? kDefaultArcSize : focus->arcSize;
    if (newStep < arcLength) {
        const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(newStep - 1, 0, 3));
        spaced_repetition_scheduler_queries::advanceArc(db, focus->id, newStep, drillSessionId,
                                                        nowMs + kReviewIntervalsMs[index]);
        return {AdvanceOutcome::Kind::advanced, newStep};
    }

    learner_queries::scheduleTransferTest(db, {target, targetType, nowMs, kTransferWindowMs, std::to_string(drillSessionId),
                                     std::string(kArcTerminalRationale), std::nullopt, 0.0, 0});
    const auto testId = spaced_repetition_scheduler_queries::newestScheduledTransferTestId(db, target, targetType);
    if (!testId) throw MissingTransferTestId(target, targetType);
    spaced_repetition_scheduler_queries::endArc(db, focus->id, newStep, drillSessionId, *testId);
    return {AdvanceOutcome::Kind::terminated, 0, *testId};
}

}  // namespace tarnwick::SpacedRepetitionScheduler
