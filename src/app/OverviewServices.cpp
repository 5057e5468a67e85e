#include "app/OverviewServices.hpp"

#include <charconv>
#include <chrono>

#include "app/TargetMastery.hpp"
#include "app/TarnwickApp.hpp"
#include "capture/InputSourceManager.hpp"
#include "curriculum/CurriculumSessionCoordinator.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "learner/UserTypingModel.hpp"
#include "overview/OverviewStore.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/RefreshTurns.hpp"
#include "stages/CurrentStageStore.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

namespace {

// The current stage's raw value, as the store keeps it.
std::optional<std::string> overviewCurrentStage() {
    const auto classification = CurrentStageStore::shared().classification();
    return classification && classification->stage
               ? std::optional<std::string>(std::to_string(rawValue(*classification->stage)))
               : std::nullopt;
}

// The Up Next card's steps: the open curriculum session's remaining ones.
std::vector<PlannedStep> peekUpNext(DatabaseManager& db, const std::string& inputSourceId,
                                    const std::optional<std::string>& stage) {
    std::optional<Stage> known;
    if (stage) {
        int raw = 0;
        const auto* end = stage->data() + stage->size();
        if (std::from_chars(stage->data(), end, raw).ptr == end) known = stageFromRawValue(raw);
    }
    return CurriculumSessionCoordinator::shared().peek(db, inputSourceId, known);
}

}  // namespace

void OverviewServices::build(std::shared_ptr<DatabaseManager> database, Preferences& preferences,
                             std::function<std::string()> currentLayoutID,
                             std::function<std::string(const std::string&)> appName) {
    OverviewStore::Dependencies overview;
    overview.db = database;
    overview.appDisplayName = std::move(appName);
    overview.featureFlagsProvider = [&preferences] { return PerformanceFeatureFlagsSnapshot::load(preferences); };
    overview.currentLayoutID = std::move(currentLayoutID);
    overview.currentStage = &overviewCurrentStage;
    overview.peek = &peekUpNext;
    // The learner's recent mastery of a step's target, in percent.
    overview.mastery = [database](const std::string& value, MasteryTarget::EntityType type,
                                  const std::string& inputSourceId) {
        const auto nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return fetchMasteryEntity(UserTypingModel::shared(), value, type, inputSourceId, nowMs, database.get());
    };
    overview.refreshTurns = &RefreshTurns::shared();
    overview.historyFillsRunning = &TarnwickApp::historyFillsRunningWhileIdle;
    store_ = OverviewStore::create(std::move(overview));
    fillsWatch_ = TarnwickApp::historyFillsEnded().connect([store = std::weak_ptr(store_)] {
        MainThreadExecutor::current().post([store] {
            if (const auto overview = store.lock()) overview->historyFillsEnded();
        });
    });
    if (const auto inputSources = InputSourceManager::shared()) {
        upNextLayoutWatch_ = inputSources->currentLayoutIDChanged.connect([this] {
            if (store_ && store_->hasStarted() && !store_->isStopped() && store_->planItems()) {
                store_->refreshUpNextPlan();
            }
        });
    }
}

void OverviewServices::close() {
    upNextLayoutWatch_ = {};
    fillsWatch_ = {};
    store_.reset();
}

}  // namespace tarnwick
