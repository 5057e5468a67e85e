#include "app/LearnerServices.hpp"

#include "classification/DataQualityMonitor.hpp"
#include "curriculum/TransferTest.hpp"
#include "learner/MasteryEngine.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "shared/TaskPool.hpp"
#include "stages/StageClassificationPipeline.hpp"

namespace tarnwick {

namespace {

// A stored word resolves its own scheduled transfer test.
void installWordTransferTestResolver(const DatabaseManager& database) {
    word_event_insert_queries::setWordTransferTestResolver(
        [identity = static_cast<const void*>(&database)](
            const word_event_insert_queries::ScheduledWordTransferTest& test, std::int64_t timestampMs,
            const std::optional<std::string>& inputSourceId, Connection& db) {
            TransferTest::resolveOne(test, timestampMs, inputSourceId, identity, db);
        });
}

}  // namespace

LearnerServices::LearnerServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences,
                                 MainThreadExecutor& mainThread)
    : masteryEngine(makeMasteryEngine(*database)),
      masterySchedule({database, masteryEngine, &mainThread}),
      insightCards(database, preferences),
      stagePipeline(makeStagePipeline(database, insightCards)) {
    installWordTransferTestResolver(*database);
}

std::optional<std::string> LearnerServices::currentInputSource() {
    auto id = UserTypingModel::currentLayoutID();
    if (id.empty()) return std::nullopt;
    return id;
}

std::shared_ptr<const MasteryEngine> LearnerServices::makeMasteryEngine(const DatabaseManager& database) {
    return std::make_shared<const MasteryEngine>(
        // After the run, not inside it: the tabs that wait for a run do not wait for the rules' reads.
        [](DatabaseManager& database) {
            auto kept = database.weak_from_this().lock();
            if (!kept) {  // a manager no one shares (tests): evaluated here
                DataQualityMonitor::evaluateAll(database);
                return;
            }
            TaskPool::shared().submit(TaskPriority::utility, [kept = std::move(kept)] {
                // A quit since the run: nothing to warn about.
                if (kept->lifecycleState() == DatabaseManager::LifecycleState::running)
                    DataQualityMonitor::evaluateAll(*kept);
            });
        },
        [identity = static_cast<const void*>(&database)](Connection& db, std::int64_t nowMs) {
            TransferTest::resolveScheduled(nowMs, db, currentInputSource(), identity);
        });
}

std::shared_ptr<StageClassificationPipeline> LearnerServices::makeStagePipeline(
    std::shared_ptr<DatabaseManager> database, InsightCardServices& insightCards) {
    StageClassificationPipeline::Dependencies stage;
    stage.databaseManager = std::move(database);
    stage.renderTransitionCards = [&insightCards](DatabaseManager& database, const std::string& source,
                                                  std::int64_t nowMs) {
        insightCards.renderTransitionCards(database, source, nowMs);
    };
    return StageClassificationPipeline::create(std::move(stage));
}

}  // namespace tarnwick
