#pragma once

#include <optional>

#include "diagnosis/SessionFindings.hpp"
#include "insight_cards/InsightCandidate.hpp"
#include "learner/UserTypingModel.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

class DatabaseManager;

// The coaching candidate for an uneven drill rhythm: none unless the rhythm
// varied by more than 0.3 or some keys broke it (and the drill has a positive
// mean interval). Its facts set the drill's variability beside the last
// recorded value and the past week's average. Never throws.
std::optional<InsightCandidate> detectRhythmConsistency(const UserTypingModel& model, const SessionFindings& findings,
                                                        std::optional<Stage> stage, DatabaseManager* database);

}  // namespace tarnwick
