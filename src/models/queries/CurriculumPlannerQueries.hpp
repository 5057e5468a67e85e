#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The curriculum's sessions and steps (`curriculum_sessions`,
// `curriculum_steps`) and the planner's inputs from `typing_bursts` and the
// active foci of `bottleneck_focus`. Each function runs its cached statements
// on the connection it is given and throws the database's error unchanged;
// the writes need the writer. Steps recorded as abandoned count as no
// practice. A visited row's texts are valid during its visit only.
namespace tarnwick::curriculum_planner_queries {

// --- planner inputs

struct BurstTotals {
    double characters = 0;
    double durationMs = 0;  // of the bursts that end after they start
};
// The characters and typing time of the source's bursts that end after
// `endAfterMs` and start by `startByMs`.
std::optional<BurstTotals> burstTotals(Connection& db, const std::string& inputSourceId, std::int64_t endAfterMs,
                                       std::int64_t startByMs);
// The drill types of the newest `limit` steps not abandoned, newest first.
std::vector<std::optional<std::string>> recentDrillTypes(Connection& db, std::int64_t limit);
// The lower-cased word targets of the steps planned from `sinceMs` on that were not abandoned.
std::vector<std::optional<std::string>> recentWordTargets(Connection& db, std::int64_t sinceMs);

// A step's target as stored; NULL texts as ''.
struct StepTarget {
    std::string_view target;
    std::string_view targetType;
};
// Visits each distinct target of the steps planned from `sinceMs` on, not
// abandoned, whose type is not `excludedType` (a raw target type).
void visitRecentTargets(Connection& db, std::string_view excludedType, std::int64_t sinceMs,
                        const std::function<void(const StepTarget&)>& visit);

// An active focus's place in its review arc.
struct ArcFocus {
    std::string_view target;      // NULL as ''
    std::string_view targetType;  // NULL as ''
    std::optional<std::int64_t> arcStep;
    std::optional<std::int64_t> arcSize;
    std::optional<std::int64_t> nextDueAtMs;
    bool hasTransferTest = false;
};
// Visits the source's active foci.
void visitActiveArcFoci(Connection& db, const std::string& inputSourceId,
                        const std::function<void(const ArcFocus&)>& visit);

// --- sessions and steps

// Ends every open session at `completedAtMs`, of any input source.
void completeOpenSessions(Connection& db, std::int64_t completedAtMs);
// Stores an open session of `stepCount` steps; its id.
std::int64_t insertSession(Connection& db, std::int64_t createdAtMs, std::int64_t stepCount,
                           const std::string& inputSourceId);
// A step as stored; the texts are read during the call only.
struct NewStep {
    std::int64_t sessionId = 0;
    int ordinal = 0;
    std::string_view target;
    std::string_view targetType;
    std::string_view drillType;
    std::string_view exerciseFormat;
    std::string_view rationale;
    double severitySnapshot = 0;
    std::int64_t expectedTransferWindowMs = 0;
    double projectedLiftWpm = 0;
    std::string_view planItemRationaleJson;
    std::int64_t createdAtMs = 0;
};
// Stores the step; its id.
std::int64_t insertStep(Connection& db, const NewStep& step);

struct OpenSession {
    std::int64_t id = 0;  // NULL as 0, as every column here
    std::int64_t createdAtMs = 0;
    std::int64_t stepCount = 0;
};
// The newest open session planned for the source or for none.
std::optional<OpenSession> openSession(Connection& db, const std::string& inputSourceId);

// A stored step, as stored.
struct StepRow {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> sessionId;
    std::optional<std::int64_t> ordinal;
    std::optional<std::string_view> target;
    std::optional<std::string_view> targetType;
    std::optional<std::string_view> drillType;
    std::optional<std::string_view> exerciseFormat;
    std::optional<std::string_view> rationale;
    std::optional<double> severitySnapshot;
    std::optional<std::int64_t> expectedTransferWindowMs;
    std::optional<double> projectedLiftWpm;
    std::optional<std::string_view> planItemRationaleJson;
    std::optional<std::int64_t> createdAtMs;
};
// Visits the session's steps still to do, in order, without the word steps
// of words that have graduated since.
void visitStepsToDo(Connection& db, std::int64_t sessionId, const std::function<void(const StepRow&)>& visit);
// Visits the session's first step still to do, if any.
void visitFirstStepToDo(Connection& db, std::int64_t sessionId, const std::function<void(const StepRow&)>& visit);
// Records the outcome (its raw text) of a step still to do of an open
// session; false when no such step changed.
bool completeStep(Connection& db, std::int64_t stepId, std::string_view outcome, std::int64_t completedAtMs);
// The session of the step; none without the step.
std::optional<std::int64_t> sessionOfStep(Connection& db, std::int64_t stepId);
// Ends the session at `completedAtMs` unless it has ended.
void completeSession(Connection& db, std::int64_t sessionId, std::int64_t completedAtMs);

}  // namespace tarnwick::curriculum_planner_queries
