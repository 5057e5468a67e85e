#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "coaching/CoachingDetectors.hpp"
#include "coaching/pipeline/CoachingHistory.hpp"
#include "diagnosis/SessionFindings.hpp"
#include "insight_cards/InsightCandidate.hpp"
#include "learner/UserTypingModel.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

class DatabaseManager;

// What the post-drill detectors read: the learner model with its database,
// and the history reads the model does not answer. None of them throws.
struct CoachingReads {
    const UserTypingModel& model;
    const CoachingHistoryReads& history;
    DatabaseManager* database = nullptr;
};

// The drill as the stored-drill detectors read it.
FinishedDrill finishedDrill(const SessionFindings& findings);

// The longest pause of the drill and the key after it, with the stored
// history of pauses before that key.
std::optional<InsightCandidate> detectHesitation(const CoachingReads& reads, const SessionFindings& findings,
                                                 std::optional<Stage> stage = std::nullopt);

// The first three drills: the key after the longest pause, the fastest and
// the slowest missed key.
std::optional<InsightCandidate> detectFirstSession(const SessionFindings& findings);

// The missed key (key pair) whose drill result moved furthest from its
// mastery, from a change of 3 points.
std::optional<InsightCandidate> detectPerKeyMasteryDelta(const CoachingReads& reads, const SessionFindings& findings);
std::optional<InsightCandidate> detectPerBigramMasteryDelta(const CoachingReads& reads,
                                                            const SessionFindings& findings);

// Accuracy clearly climbing or falling over the last 20 stored drills.
std::optional<InsightCandidate> detectTrajectory(const CoachingReads& reads, std::optional<Stage> stage = std::nullopt);
// The last five drills' accuracy trend against that of the last 30 over two weeks or more.
std::optional<InsightCandidate> detectTrajectoryReversal(const CoachingReads& reads);

// Least-squares slope of values against 0, 1, 2, ...; 0 for fewer than two values.
double leastSquaresSlope(const std::vector<double>& values);

struct TrajectoryFit {
    std::optional<TrajectoryFacts::Direction> direction;
    double confidence = 0;
    std::int64_t daysSpan = 0;
};
// The accuracy trend of stored sessions given newest first.
TrajectoryFit fitTrajectory(const std::vector<DrillSessionRow>& newestFirst);

}  // namespace tarnwick
