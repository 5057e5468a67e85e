#include "training/TrainingPrewarm.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick::training_drills {

namespace {
constexpr std::size_t kPrewarmedDiagnoses = 5;
}  // namespace

std::vector<DrillDiagnosis> launchableDiagnoses(const std::vector<DrillDiagnosis>& diagnoses) {
    std::vector<DrillDiagnosis> result;
    for (const auto& diagnosis : diagnoses) {
        if (diagnosis.drillType == DrillType::slowBurn || diagnosis.drillType == DrillType::rhythmBuilder ||
            diagnosis.drillType == DrillType::codeDrill)
            continue;
        result.push_back(diagnosis);
    }
    return result;
}

DrillDiagnosis makeDiagnosis(const TrainingFocusTarget& target, const std::vector<DrillDiagnosis>& launchable) {
    for (const auto& diagnosis : launchable)
        if (diagnosis.plannedStepId && *diagnosis.plannedStepId == target.plannedStepId) return diagnosis;
    return focusTargetDiagnosis(target);
}

DrillDiagnosis makeDiagnosis(const WatchlistPattern& pattern) { return watchlistDiagnosis(pattern); }

std::vector<DrillDiagnosis> makePlan(const std::vector<TrainingFocusTarget>& targets, const std::string& id,
                                     const std::vector<DrillDiagnosis>& launchable) {
    const auto first = std::find_if(targets.begin(), targets.end(),
                                    [&](const TrainingFocusTarget& target) { return target.id == id; });
    std::vector<DrillDiagnosis> plan;
    for (auto it = first; it != targets.end(); ++it) plan.push_back(makeDiagnosis(*it, launchable));
    return plan;
}

std::vector<DrillDiagnosis> dedupeDiagnoses(const std::vector<DrillDiagnosis>& diagnoses) {
    std::set<std::string> seen;
    std::vector<DrillDiagnosis> result;
    for (const auto& diagnosis : diagnoses) {
        const auto targets = diagnosis.targets();
        const std::string leading =
            diagnosis.drillType == DrillType::wordReplay && !targets.empty() ? targets.front() : diagnosis.target;
        std::string joined;
        for (std::size_t i = 0; i < targets.size(); ++i) joined += (i ? "\x1f" : "") + targets[i];
        const std::string key = std::string(rawValueOf(diagnosis.drillType)) + "|" + leading + "|" + joined + "|" +
                                (diagnosis.plannedStepId ? std::to_string(*diagnosis.plannedStepId) : "none");
        if (seen.insert(key).second) result.push_back(diagnosis);
    }
    return result;
}

std::vector<DrillDiagnosis> collectPrewarmDiagnoses(const std::vector<DrillDiagnosis>& diagnoses,
                                                    const std::optional<TrainingSnapshot>& snapshot) {
    const auto launchable = launchableDiagnoses(diagnoses);
    std::vector<DrillDiagnosis> list;
    if (snapshot) {
        for (const auto& target : snapshot->targets) list.push_back(makeDiagnosis(target, launchable));
        for (const auto& pattern : snapshot->watchlist) list.push_back(makeDiagnosis(pattern));
    }
    for (std::size_t i = 0; i < launchable.size() && i < kPrewarmedDiagnoses; ++i) list.push_back(launchable[i]);
    return dedupeDiagnoses(list);
}

}  // namespace tarnwick::training_drills
