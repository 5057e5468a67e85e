#include "app/InsightCardServices.hpp"

#include "app/InsightUnlockRolloutCleanup.hpp"

#include "capture/InputSourceManager.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/BuiltInInsightDefinitions.hpp"
#include "insight_cards/InsightAggregateEngine.hpp"
#include "insight_cards/InsightCardMaterializer.hpp"
#include "insight_cards/InsightFeatureSnapshotBuilder.hpp"
#include "insight_cards/InsightUnlockEngine.hpp"
#include "insight_cards/InsightUnlockScheduler.hpp"
#include "insight_cards/StageTransitionInsightDefinitions.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DatabaseInsightSnapshotReads.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

constexpr int kTransitionCardLimit = 3;
constexpr std::int64_t kTransitionCardValidityMs = 21600000;

// The rollout's clean-up, recorded when it changed anything in this launch.
bool applyInsightRollout(Preferences& preferences) {
    if (!applyInsightUnlockRolloutCleanup(preferences)) return false;
    PerformanceTelemetry::recordEvent("insight_unlock_rollout_v1_migration", {{"result", "applied"}});
    return true;
}

std::string currentLayoutID() {
    const auto manager = InputSourceManager::shared();
    return manager ? manager->currentLayoutID() : std::string();
}

}  // namespace

InsightCardServices::InsightCardServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences)
    : database_(std::move(database)),
      preferences_(preferences),
      snapshotReads_(std::make_unique<DatabaseInsightSnapshotReads>(*database_)),
      snapshotBuilder_(std::make_unique<InsightFeatureSnapshotBuilder>(*snapshotReads_)),
      aggregateEngine_(std::make_unique<InsightAggregateEngine>(*database_)) {
    InsightUnlockScheduler::Dependencies deps;
    deps.db = database_;
    deps.featureFlagsProvider = [&preferences] { return PerformanceFeatureFlagsSnapshot::load(preferences); };
    deps.runAggregates = [engine = aggregateEngine_.get()](const std::string& source,
                                                           std::optional<std::int64_t> sinceMs) {
        engine->run(source, sinceMs);
    };
    auto build = [builder = snapshotBuilder_.get()](const std::string& source, InsightUnlockEngine::Clock::time_point now) {
        return builder->build(source, now);
    };
    deps.unlockEngine = std::make_shared<InsightUnlockEngine>(database_, build, builtInInsightDefinitionProvider);
    deps.materializer = std::make_shared<InsightCardMaterializer>(database_, builtInInsightDefinitionProvider);
    scheduler_ = InsightUnlockScheduler::create(std::move(deps));
}

InsightCardServices::~InsightCardServices() { stop(); }

void InsightCardServices::insightDeltaThresholdReached() {
    MainThreadExecutor::current().post([scheduler = std::weak_ptr(scheduler_)] {
        if (auto live = scheduler.lock()) {
            live->trigger(currentLayoutID(), InsightUnlockScheduler::TriggerReason::deltaThreshold, false);
        }
    });
}

void InsightCardServices::evaluateAtLaunch() {
    if (launched_) return;
    launched_ = true;
    const bool rollout = applyInsightRollout(preferences_);
    const std::string layout = currentLayoutID();
    if (!layout.empty()) {
        if (rollout) scheduler_->trigger(layout, InsightUnlockScheduler::TriggerReason::rolloutMigration, true);
        scheduler_->trigger(layout, InsightUnlockScheduler::TriggerReason::startup, false);
        return;
    }
    const auto manager = InputSourceManager::shared();
    if (!manager) return;
    layoutWait_ = manager->currentLayoutIDChanged.connect([this, rollout] {
        const std::string known = currentLayoutID();
        if (known.empty() || launchTriggered_) return;
        launchTriggered_ = true;
        if (rollout) scheduler_->trigger(known, InsightUnlockScheduler::TriggerReason::rolloutMigration, true);
        scheduler_->trigger(known, InsightUnlockScheduler::TriggerReason::startup, false);
        // Not from inside the signal's own delivery.
        MainThreadExecutor::current().post([this] { layoutWait_.disconnect(); });
    });
}

void InsightCardServices::renderTransitionCards(DatabaseManager& database, const std::string& inputSourceId,
                                                std::int64_t nowMs) {
    auto shared = database.shared_from_this();
    DatabaseInsightSnapshotReads reads(database);
    InsightFeatureSnapshotBuilder builder(reads);
    InsightUnlockEngine engine(
        shared, [&builder](const std::string& source, InsightUnlockEngine::Clock::time_point now) {
            return builder.build(source, now);
        },
        stageTransitionDefinitionProvider);
    const InsightUnlockEngine::Clock::time_point now{std::chrono::milliseconds(nowMs)};
    const auto result = engine.evaluate(inputSourceId, now, kTransitionCardLimit, false);
    InsightCardMaterializer(shared, stageTransitionDefinitionProvider)
        .materialize(inputSourceId, result.ranked, result.snapshot.daySeed, now, kTransitionCardLimit,
                     kTransitionCardValidityMs);
}

void InsightCardServices::stop() {
    if (scheduler_) scheduler_->stop();
}

}  // namespace tarnwick
