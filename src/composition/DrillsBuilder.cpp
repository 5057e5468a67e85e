#include "composition/DrillsBuilder.hpp"

#include <chrono>

#include "app/DrillCreditRecorder.hpp"
#include "app/DrillResultSaver.hpp"
#include "app/DrillSpeedReads.hpp"
#include "app/DrillTextsAfterSummaries.hpp"
#include "app/ResultsScreenReads.hpp"
#include "app/TargetMastery.hpp"
#include "coaching/pipeline/AnalysisOrchestrator.hpp"
#include "composition/CaptureSlot.hpp"
#include "curriculum/CurriculumSessionCoordinator.hpp"
#include "drills/DrillTextStore.hpp"
#include "learner/MasteryRecomputeScheduler.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "results/PreDrillSnapshotCapture.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/TaskPool.hpp"
#include "stages/CurrentStageStore.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "words/WordReplayLifecycleService.hpp"

namespace tarnwick {

namespace {

using DrillServices = DrillFlow::Services;

// The drills' capture switch and the language chip: nothing while capture is not built.
void bindCaptureSwitches(DrillServices& services, CaptureSlot& capture) {
    services.currentInputSourceId = [&capture] { return capture.currentInputSourceId(); };
    services.setCaptureSuppression = [&capture](bool on) { capture.setTrainingSuppression(on); };
    services.setTrainingActive = [&capture](bool active) { capture.setTrainingActive(active); };
}

// Credits and saved results; once saved, the drilled keys' mastery is recomputed when due.
void bindSaving(DrillServices& services, const std::shared_ptr<DatabaseManager>& database,
                MasteryRecomputeScheduler& mastery) {
    services.recordCredit = [recorder = std::make_shared<DrillCreditRecorder>(database)](
                                const std::string& key, const std::string& inputSourceId, CreditType type) {
        recorder->record(key, inputSourceId, type);
    };
    auto saver = std::make_shared<DrillResultSaver>(database, programDrillSaveFollowUps(database));
    services.saveResult = [saver, &mastery](const DrillResult& result, const DrillDiagnosis& diagnosis,
                                            const std::string& inputSourceId, std::function<void()> done) {
        saver->save(result, diagnosis, inputSourceId, [&mastery, done = std::move(done)] {
            mastery.requestIfDue();
            if (done) done();
        });
    };
}

// A planned step's outcome goes to the curriculum off the main thread; the
// coordinator runs its own work, so the pool task may wait for it. The next
// step comes back as a drill, with the learner's mastery of its target.
void bindCurriculum(DrillServices& services, const std::shared_ptr<DatabaseManager>& database) {
    services.advanceCurriculum = [database](const StepOutcome& step, const std::string& inputSourceId, auto done) {
        auto& mainThread = MainThreadExecutor::current();
        TaskPool::shared().submit(TaskPriority::utility, [database, step, inputSourceId, done = std::move(done),
                                                          &mainThread] {
            std::exception_ptr failure;
            std::optional<DrillDiagnosis> next;
            try {
                if (const auto nextStep = CurriculumSessionCoordinator::shared().advance(
                        *database, inputSourceId, step.stepId, step.result, step.completedAtMs)) {
                    const double mastery = fetchMasteryEntity(UserTypingModel::shared(), nextStep->target.value,
                                                              nextStep->target.type, inputSourceId,
                                                              step.completedAtMs, database.get());
                    next = WordReplayLifecycleService::makeWordReplayDiagnosis(*nextStep, mastery);
                    next->baselineMeasure = BaselineMeasure::mastery;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            mainThread.post([done, failure, next = std::move(next)] { done(failure, next); });
        });
    };
}

// The post-drill analysis, and the target's standing before a drill, read on
// the pool while the drill is typed. The desktop's state is read on the main
// thread first.
void bindAnalysis(DrillServices& services, const std::shared_ptr<DatabaseManager>& database, CaptureSlot& capture) {
    services.analyzeDrill = [database, &capture](const DrillResult& result, bool recordsObservation,
                                                 std::function<void(AnalysisOrchestrator::Analysis)> done) {
        AnalysisOrchestrator::Environment environment;
        if (const auto classification = CurrentStageStore::shared().classification()) {
            environment.regime = classification->regime;
        }
        environment.inputSourceId = capture.currentInputSourceId();
        auto& mainThread = MainThreadExecutor::current();
        TaskPool::shared().submit(TaskPriority::utility, [database, environment, result, recordsObservation,
                                                          done = std::move(done), &mainThread] {
            const UserTypingModel model;
            const StoredCoachingHistory history(model, database.get());
            auto analysis = AnalysisOrchestrator::analyzeSession(
                result, CoachingReads{model, history, database.get()}, recordsObservation,
                AnalysisOrchestrator::Dependencies::standard(environment));
            mainThread.post([done, analysis = std::move(analysis)] { done(analysis); });
        });
    };
    services.captureSnapshot = [database](const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                                          std::function<void(PreDrillSnapshot)> done) {
        auto& mainThread = MainThreadExecutor::current();
        std::optional<std::string> source;
        if (!inputSourceId.empty()) source = inputSourceId;
        TaskPool::shared().submit(TaskPriority::utility, [database, diagnosis, source, done = std::move(done),
                                                          &mainThread] {
            const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            auto snapshot = PreDrillSnapshotCapture::capture(
                diagnosis, PreDrillSnapshotCapture::databaseReads(database.get(), source), nowMs);
            mainThread.post([done, snapshot = std::move(snapshot)] { done(snapshot); });
        });
    };
}

// The results screen's history, verdict-copy stamps and next-drill figures.
void bindResultsReads(DrillServices& services, const std::shared_ptr<DatabaseManager>& database) {
    auto reads = std::make_shared<ResultsScreenReads>(database, MainThreadExecutor::current());
    services.loadRecentSessions = [reads](const std::string& drillType, int limit, auto done) {
        reads->loadRecentSessions(drillType, limit, std::move(done));
    };
    services.loadGauntletPersonalBest = [reads](const std::string& targets, auto done) {
        reads->loadGauntletPersonalBest(targets, std::move(done));
    };
    services.loadNextPlannedTarget = [reads](const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                                             auto done) {
        reads->loadNextPlannedTarget(diagnosis, inputSourceId, std::move(done));
    };
    services.loadNextDrillCandidates = [reads](const std::string& inputSourceId, auto done) {
        reads->loadNextDrillCandidates(inputSourceId, std::move(done));
    };
    services.loadDrillSessionWords = [reads](std::int64_t sessionTimestampMs, auto done) {
        reads->loadDrillSessionWords(sessionTimestampMs, std::move(done));
    };
    services.loadWeeklyDelta = [reads](const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                                       auto done) {
        reads->loadWeeklyDelta(diagnosis, inputSourceId, std::move(done));
    };
    services.loadTargetProgress = [reads](const std::vector<std::string>& keys, const std::vector<std::string>& words,
                                          auto done) { reads->loadTargetProgress(keys, words, std::move(done)); };
    services.loadCopyStamps = [reads](auto done) { reads->loadCopyStamps(std::move(done)); };
    services.storeCopyStamp = [reads](const std::string& key, std::int64_t stampMs) {
        reads->storeCopyStamp(key, stampMs);
    };
}

// The drill screens' usual-speed reads.
void bindSpeedReads(DrillServices& services, const std::shared_ptr<DatabaseManager>& database) {
    auto reads = std::make_shared<DrillSpeedReads>(database, MainThreadExecutor::current());
    services.loadAverageWpm = [reads](const std::string& inputSourceId, auto done) {
        reads->loadAverageWpm(inputSourceId, std::move(done));
    };
    services.loadSpeedLadderBaseline = [reads](const std::string& inputSourceId, double fallback, auto done) {
        reads->loadSpeedLadderBaseline(inputSourceId, fallback, std::move(done));
    };
}

// The drill texts: the store over the database behind the gate that waits
// for the drill word summaries, and the user's corrections setting.
void bindTexts(AppController::Drills& drills, const DrillsParts& parts) {
    drills.allowDrillCorrections = [&preferences = parts.preferences] {
        return preferences.boolean("allowDrillCorrections");
    };
    DrillTextStore::Dependencies textDependencies;
    textDependencies.database = parts.database.get();
    parts.texts->attach(std::make_shared<DrillTextStore>(std::move(textDependencies)));
    drills.services.texts = parts.texts.get();
    drills.textSource = parts.texts;
}

}  // namespace

AppController::Drills buildDrills(const DrillsParts& parts) {
    AppController::Drills drills;
    auto& services = drills.services;
    bindCaptureSwitches(services, parts.capture);
    bindSaving(services, parts.database, parts.mastery);
    bindCurriculum(services, parts.database);
    bindAnalysis(services, parts.database, parts.capture);
    bindResultsReads(services, parts.database);
    bindSpeedReads(services, parts.database);
    services.dismissFloatingPanels = [] {
        if (auto* panels = FloatingPanels::existingPanels()) panels->dismiss();
    };
    bindTexts(drills, parts);
    return drills;
}

}  // namespace tarnwick
