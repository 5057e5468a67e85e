#pragma once

#include <map>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "curriculum/PlannedStep.hpp"
#include "learner/MasteryTypes.hpp"
#include "training/TrainingStore.hpp"

namespace tarnwick {

class DatabaseManager;

// The Training tab's default loaders. The full loader first has mastery
// recomputed when due (`recomputeMasteryIfDue`, none: not), then plans the
// session when none is open; the fast loader only reads the open session so
// the tab can show its targets while the full load runs. Both block: worker
// threads only.
TrainingSnapshot loadTrainingSnapshot(DatabaseManager* db, const TrainingStore::LoadContext& context,
                                      std::stop_token stop, const std::function<void()>& recomputeMasteryIfDue = {});
std::optional<TrainingSnapshot> loadOpenSessionTrainingSnapshot(DatabaseManager* db,
                                                                const TrainingStore::LoadContext& context,
                                                                std::stop_token stop);

// The recent mistypes of the targets on the layout, by target id; none without
// a database. For a cached snapshot's targets: the pairs last kept for them
// will do, whatever their window.
std::map<std::string, std::vector<TrainingFocusMistypePair>> loadTrainingMistypePairs(
    DatabaseManager* db, const std::vector<TrainingFocusTarget>& targets, const std::string& layoutID);

// The focus targets of the steps, ranked in step order; a key that is already
// reliable (seen in 14 days, under 5 % misses) is left out.
std::vector<TrainingFocusTarget> buildTrainingFocusTargets(
    const std::vector<PlannedStep>& steps, const std::unordered_map<MasteryTarget, MasteryEntity>& entities,
    std::int64_t nowMs);
// True once today's drills reach 15 minutes, unless the nudge already
// showed today (the context's day keys).
inline constexpr std::int64_t kDrillNudgeThresholdMs = 900'000;
bool evaluateDrillNudge(DatabaseManager& db, const TrainingStore::LoadContext& context);
// One lone scheduled word review is offered only once it is overdue.
bool isWordReviewOverdue(const std::optional<MasteryEntity>& entity, std::int64_t nowMs);

}  // namespace tarnwick
