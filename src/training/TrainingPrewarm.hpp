#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "training/TrainingSnapshot.hpp"

namespace tarnwick {

// Which drills the Training tab may start or prepare texts for.
namespace training_drills {

// The store's diagnoses without the mode drills (slow burn, rhythm, code).
std::vector<DrillDiagnosis> launchableDiagnoses(const std::vector<DrillDiagnosis>& diagnoses);
// The launchable diagnosis of the target's planned step, else the target's own drill.
DrillDiagnosis makeDiagnosis(const TrainingFocusTarget& target, const std::vector<DrillDiagnosis>& launchable);
// The drill a watchlist pattern starts.
DrillDiagnosis makeDiagnosis(const WatchlistPattern& pattern);
// The chosen focus target's drill and those of the targets ranked after it, in
// order; empty when no target has `id`.
std::vector<DrillDiagnosis> makePlan(const std::vector<TrainingFocusTarget>& targets, const std::string& id,
                                     const std::vector<DrillDiagnosis>& launchable);
// The first diagnosis of each kind, leading target, target list and planned step.
std::vector<DrillDiagnosis> dedupeDiagnoses(const std::vector<DrillDiagnosis>& diagnoses);
// The drills whose texts are worth preparing: the focus targets' drills, the
// watchlist patterns' drills, then the first five launchable diagnoses,
// without repeats.
std::vector<DrillDiagnosis> collectPrewarmDiagnoses(const std::vector<DrillDiagnosis>& diagnoses,
                                                    const std::optional<TrainingSnapshot>& snapshot);

}  // namespace training_drills
}  // namespace tarnwick
