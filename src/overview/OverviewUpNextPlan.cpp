#include "overview/OverviewUpNextPlan.hpp"

#include <map>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/OverviewStoreQueries.hpp"
#include "shared/UnicodeText.hpp"
#include "training/CurriculumPreview.hpp"
#include "words/WordReplayLifecycleService.hpp"

namespace tarnwick {

namespace {

std::string upNextMasteryKey(const PlannedStep& step) {
    return std::string(tarnwick::rawValue(step.target.type)) + ":" + text::lowercased(step.target.value);
}

std::vector<PlannedStep> peekUpNextSteps(DatabaseManager* db, const OverviewStore::PlanPeek& peek,
                                         const std::string& inputSourceId, const std::optional<std::string>& stage) {
    try {
        if (db) return peek(*db, inputSourceId, stage);
    } catch (const std::exception& error) {
        logCaughtError("overview_up_next_plan.peek", error);  // a failing peek shows the empty plan
    }
    return {};
}

std::map<std::string, double> upNextMastery(const std::vector<PlannedStep>& steps,
                                            const OverviewStore::MasteryLookup& mastery,
                                            const std::string& inputSourceId) {
    std::map<std::string, double> byTarget;
    for (const auto& step : steps) {
        const auto key = upNextMasteryKey(step);
        try {
            byTarget[key] = mastery(step.target.value, step.target.type, inputSourceId);
        } catch (const std::exception& error) {
            logCaughtError("overview_up_next_plan.mastery", error);
            byTarget[key] = 50.0;
        }
    }
    return byTarget;
}

std::vector<OverviewStore::PlanItem> upNextItems(const std::vector<PlannedStep>& steps,
                                                 const std::map<std::string, double>& mastery) {
    std::vector<CurriculumSessionPreviewItem> previews;
    for (const auto& step : steps) {
        if (previews.size() == 3) break;
        DrillDiagnosis d;
        d.drillType = step.drillType;
        d.target = step.target.value;
        d.explanation = WordReplayLifecycleService::wordReplayReasonText(step.rationale, step.target.value);
        d.severity = step.severitySnapshot;
        const auto found = mastery.find(upNextMasteryKey(step));
        d.baselineAccuracy = found == mastery.end() ? 50.0 : found->second;
        d.baselineMeasure = BaselineMeasure::mastery;
        d.exerciseFormat = step.exerciseFormat;
        d.plannedStepId = step.id;
        d.isFocusTarget = false;
        d.rationale = step.planItemRationale;
        d.projectedLiftWPM = step.projectedLiftWPM;
        const int rank = static_cast<int>(previews.size()) + 1;
        previews.push_back({step.id, step, makeFocusTarget(step, rank), std::move(d)});
    }
    std::vector<OverviewStore::PlanItem> items;
    for (auto& preview : previews) items.push_back(OverviewStore::PlanItem{std::move(preview.diagnosis)});
    return items;
}

// The newest session of the layout counts as complete with a completion time and steps.
bool isNewestSessionComplete(DatabaseManager* db, const std::string& inputSourceId) {
    if (!db) return false;
    try {
        return db->scheduledRead("overview_store.refresh_up_next_plan", [&inputSourceId](Connection& c) {
            return overview_store_queries::isNewestSessionComplete(c, inputSourceId);
        });
    } catch (const std::exception& error) {
        logCaughtError("overview_up_next_plan.session_complete", error);  // unreadable reads as not complete
        return false;
    }
}

}  // namespace

OverviewUpNextPlan readOverviewUpNextPlan(DatabaseManager* db, const OverviewStore::PlanPeek& peek,
                                          const OverviewStore::MasteryLookup& mastery,
                                          const std::string& inputSourceId, const std::optional<std::string>& stage) {
    const auto steps = peekUpNextSteps(db, peek, inputSourceId, stage);
    const auto byTarget = upNextMastery(steps, mastery, inputSourceId);
    return {upNextItems(steps, byTarget), isNewestSessionComplete(db, inputSourceId)};
}

}  // namespace tarnwick
