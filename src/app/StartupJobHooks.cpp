#include "app/StartupJobHooks.hpp"

#include "app/DrillTextsAfterSummaries.hpp"
#include "app/LearnerServices.hpp"
#include "app/OverviewServices.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "classification/ErrorClassifierBackfill.hpp"
#include "curriculum/TransferTest.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewStore.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "sounds/SoundPackManager.hpp"
#include "stages/CurrentStageStore.hpp"
#include "stages/StageClassificationPipeline.hpp"
#include "stages/StageMigrationJob.hpp"

namespace tarnwick {

namespace {

// The jobs over the stored history: repairs, re-scores, sweeps and backfills.
void addHistoryJobs(TarnwickApp::Hooks& hooks, const StartupJobParts& parts) {
    const auto& database = parts.database;
    hooks.removeLeftoverScratchFiles = [backups = parts.backups] { backups->removeLeftoverScratchFiles(); };
    hooks.historicalRepair = [database, engine = parts.reScoreEngine] {
        auto& sweep = ClassificationRepairSweep::shared();
        sweep.runHistoricalDedupeRepair();
        if (database->backgroundStopToken().stop_requested()) return;
        TarnwickApp::runHistoricalRepairFollowUp(sweep, *database, *engine);
    };
    hooks.reScoreResumption = [database, engine = parts.reScoreEngine] {
        engine->resumeOnLaunch();
        if (!database->backgroundStopToken().stop_requested()) engine->backfillMissingAverageWpm(30);
    };
    hooks.drainReScoreWork = [engine = parts.reScoreEngine] { engine->awaitDetachedWork(); };
    hooks.classificationSweep = [] { ClassificationRepairSweep::shared().sweepUnclassified(); };
    hooks.errorClassBackfill = [database] { ErrorClassifierBackfill().run(*database); };
    // The drill texts' warm-up waits for the drill word summaries (built with the window).
    hooks.drillWordSummariesFilled = [texts = parts.drillTexts, mainThread = parts.mainThread] {
        mainThread->post([texts] { texts->summariesFilled(); });
    };
}

// The learner model's, the stage's and the insight cards' steps.
void addLearnerJobs(TarnwickApp::Hooks& hooks, const StartupJobParts& parts) {
    const auto& database = parts.database;
    auto& learner = *parts.learner;
    // The run due at launch, then the periodic ones while the user types.
    hooks.masteryRecompute = [&learner] {
        learner.masterySchedule.runIfDue();
        learner.masterySchedule.start();
    };
    hooks.learnerModelBackfill = [database, engine = learner.masteryEngine] {
        UserTypingModel::shared().backfillWordMasteryIfNeeded(database.get(), *engine);
    };
    hooks.hydrateCurrentStage = [database] { CurrentStageStore::shared().hydrate(*database); };
    hooks.stageMigration = [database] { StageMigrationJob(database).run(); };
    hooks.transferTestStartup = [database] {
        TransferTest::runStartupJob(*database, LearnerServices::currentInputSource(), currentTimeMs());
    };
    hooks.startStagePipeline = [pipeline = learner.stagePipeline] { pipeline->start(); };
    hooks.stopStageClassification = [pipeline = learner.stagePipeline] { pipeline->stop(); };
    hooks.evaluateInsightCards = [&learner] { learner.insightCards.evaluateAtLaunch(); };
    hooks.stopInsightCards = [&learner] {
        learner.insightCards.stop();
        learner.masterySchedule.stop();
    };
}

}  // namespace

TarnwickApp::Hooks startupJobHooks(const StartupJobParts& parts) {
    TarnwickApp::Hooks hooks;
    addHistoryJobs(hooks, parts);
    addLearnerJobs(hooks, parts);
    hooks.selectSoundPack = [] { SoundPackManager::shared().applySavedChoice(); };
    hooks.stopOverviewStore = [overview = parts.overview] {
        if (overview->store()) overview->store()->stop();
    };
    return hooks;
}

}  // namespace tarnwick
