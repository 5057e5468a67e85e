#include "app/DrillFlow.hpp"

#include <chrono>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

// The pre-drill snapshot being taken for the drill on screen. A cancelled
// task's answer reaches no one; the completion takes the task over and waits
// for its answer instead of taking a new snapshot.
struct DrillFlow::SnapshotTask {
    bool cancelled = false;
    std::optional<PreDrillSnapshot> value;
    std::function<void(PreDrillSnapshot)> waiter;

    void deliver(PreDrillSnapshot snapshot) {
        if (cancelled || value) return;
        value = std::move(snapshot);
        if (auto resume = std::exchange(waiter, {})) resume(*value);
    }
    void whenReady(std::function<void(PreDrillSnapshot)> resume) {
        if (value) resume(*value);
        else waiter = std::move(resume);
    }
};

DrillFlow::DrillFlow(MainWindowNavigationState& navigation, Services services, MainThreadExecutor* mainThread)
    : navigation_(navigation),
      services_(std::move(services)),
      mainThread_(mainThread ? *mainThread : MainThreadExecutor::current()),
      alive_(std::make_shared<bool>(true)) {
    if (!services_.now) services_.now = [] { return MonotonicClock::nowSeconds(); };
    if (services_.storeCopyStamp) copyHistory_.setStore(services_.storeCopyStamp);
    if (!services_.nowMs) {
        services_.nowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    phaseObservation_ = navigation_.trainingPhaseChanged.connect([this] {
        if (services_.setTrainingActive) services_.setTrainingActive(navigation_.trainingPhase().has_value());
    });
}

DrillFlow::~DrillFlow() {
    *alive_ = false;
    cancelSnapshotTask();
}

std::string DrillFlow::currentInputSourceId() const {
    return services_.currentInputSourceId ? services_.currentInputSourceId() : std::string();
}

std::optional<DrillDiagnosis> DrillFlow::planNextDiagnosis() const {
    if (planQueue_.empty()) return std::nullopt;
    return planQueue_.front();
}

bool DrillFlow::isEmptyManualExit(const DrillResult& result) {
    return result.completionReason == DrillCompletionReason::manualExit && result.wordResults.empty() &&
           result.keystrokeLog.empty() && (!result.wordsCompleted || *result.wordsCompleted < 1) && result.errors < 1;
}

// --- launchers

void DrillFlow::startDrill(const DrillDiagnosis& diagnosis, std::optional<std::string> preparedText) {
    launchDrill(diagnosis, std::move(preparedText), DrillLaunchContext{UUID::random(), true});
}

void DrillFlow::launchDrill(const DrillDiagnosis& diagnosis, std::optional<std::string> preparedText,
                            const DrillLaunchContext& context) {
    const double start = services_.now();
    drillLaunchStartedAt_ = start;
    if (!std::exchange(copyStampsRequested_, true) && services_.loadCopyStamps) {
        services_.loadCopyStamps([this, alive = std::weak_ptr<bool>(alive_)](std::map<std::string, std::int64_t> stamps) {
            if (alive.lock()) copyHistory_.load(stamps);
        });
    }
    const std::string inputSourceId = currentInputSourceId();
    prepareStandaloneLaunch(inputSourceId);
    const bool prepared = preparedText.has_value();
    std::string text = prepared ? std::move(*preparedText) : services_.texts->launchText(diagnosis, inputSourceId);
    showDrill(diagnosis, std::move(text), context);
    PerformanceTelemetry::recordSample(
        "drill_launch.start_ms", (services_.now() - start) * 1000,
        {{"drill_type", rawValueOf(diagnosis.drillType)}, {"text_source", prepared ? "prepared" : "lookup"}});
}

void DrillFlow::prepareStandaloneLaunch(const std::string& inputSourceId) {
    if (navigation_.trainingPhase()) endTrainingPresentation(true);
    drillInputSourceId_ = inputSourceId;
    cancelSnapshotTask();
    setCaptureSuppression(true);
    planQueue_.clear();
    isPlanSession_ = false;
    forgetPlannedSteps();
}

void DrillFlow::startPlanDrills(const std::vector<DrillDiagnosis>& diagnoses) {
    if (diagnoses.empty()) return;
    const std::string inputSourceId = currentInputSourceId();
    drillInputSourceId_ = inputSourceId;
    cancelSnapshotTask();
    setCaptureSuppression(true);
    isPlanSession_ = true;
    planQueue_.assign(diagnoses.begin() + 1, diagnoses.end());
    forgetPlannedSteps();
    std::string text = services_.texts->launchText(diagnoses.front(), inputSourceId);
    showDrill(diagnoses.front(), std::move(text), DrillLaunchContext{UUID::random(), true});
    if (!planQueue_.empty()) services_.texts->prewarm(planQueue_, inputSourceId);
}

void DrillFlow::prewarmTexts(const std::vector<DrillDiagnosis>& diagnoses) {
    if (diagnoses.empty()) return;
    services_.texts->prewarm(diagnoses, currentInputSourceId());
}

std::optional<std::string> DrillFlow::cachedText(const DrillDiagnosis& diagnosis) {
    return services_.texts->cachedText(diagnosis, currentInputSourceId());
}

void DrillFlow::cancelPrewarm() { services_.texts->cancelPrewarm(); }

void DrillFlow::showDrill(const DrillDiagnosis& diagnosis, std::string text, const DrillLaunchContext& context) {
    navigation_.setTrainingPhase(TrainingPhase{DrillPhase{diagnosis, std::move(text), context}});
}

// --- the drill screens

void DrillFlow::handleDrillAppear(const DrillDiagnosis& diagnosis) {
    const std::string inputSourceId = currentInputSourceId();
    drillInputSourceId_ = inputSourceId;
    cancelSnapshotTask();
    auto task = std::make_shared<SnapshotTask>();
    snapshotTask_ = task;
    if (services_.captureSnapshot) {
        services_.captureSnapshot(diagnosis, inputSourceId,
                                  [task](PreDrillSnapshot snapshot) { task->deliver(std::move(snapshot)); });
    } else {
        task->deliver({});
    }
    if (drillLaunchStartedAt_) {
        const double start = *std::exchange(drillLaunchStartedAt_, std::nullopt);
        PerformanceTelemetry::recordSample("drill_launch.first_frame_ms", (services_.now() - start) * 1000,
                                           {{"drill_type", rawValueOf(diagnosis.drillType)}});
    }
}

void DrillFlow::handleDrillCompletion(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                      const DrillLaunchContext& context, std::uint64_t generation) {
    auto task = std::exchange(snapshotTask_, nullptr);
    const std::string inputSourceId = drillInputSourceId_.value_or(currentInputSourceId());
    // The rest runs later on the main thread, like any completion that waits.
    auto resume = [this, alive = std::weak_ptr<bool>(alive_), result, diagnosis, context, generation,
                   inputSourceId](PreDrillSnapshot snapshot) {
        mainThread_.post([this, alive, result, diagnosis, context, generation, inputSourceId,
                          snapshot = std::move(snapshot)] {
            auto flow = alive.lock();
            if (!flow || !*flow) return;
            finishCompletion(result, diagnosis, context, generation, inputSourceId, snapshot);
        });
    };
    if (task) {
        task->whenReady(std::move(resume));
    } else if (services_.captureSnapshot) {
        services_.captureSnapshot(diagnosis, inputSourceId, std::move(resume));
    } else {
        resume({});
    }
}

void DrillFlow::finishCompletion(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                 const DrillLaunchContext& context, std::uint64_t generation,
                                 const std::string& inputSourceId, const PreDrillSnapshot& snapshot) {
    ++coachingRequest_;
    plannedNextDiagnosis_.reset();
    if (resultCoaching_) {
        resultCoaching_.reset();
        resultCoachingChanged.emit();
    }
    if (!context.persistsResults) {
        if (!isEmptyManualExit(result)) analyzeFinishedDrill(result, false);
        showResultsIfCurrent(result, diagnosis, context, generation, snapshot);
        return;
    }
    auto afterSave = [this, alive = std::weak_ptr<bool>(alive_), result, diagnosis, context, generation, snapshot] {
        auto flow = alive.lock();
        if (!flow || !*flow) return;
        // After the save, so the drill counts among the stored ones.
        if (!isEmptyManualExit(result)) analyzeFinishedDrill(result, true);
        if (result.completionReason != DrillCompletionReason::manualExit) {
            recordDrillCredit(result, diagnosis);
            resolvePlannedStep(diagnosis, StepOutcome::Result::completed);
        }
        if (diagnosis.drillType == DrillType::fingerReach) {
            services_.texts->invalidateText(diagnosis, currentInputSourceId());
        }
        showResultsIfCurrent(result, diagnosis, context, generation, snapshot);
    };
    if (isEmptyManualExit(result) || !services_.saveResult) {
        afterSave();
        return;
    }
    services_.saveResult(result, diagnosis, inputSourceId, [this, afterSave = std::move(afterSave)] {
        mainThread_.runOrPost(afterSave);
    });
}

void DrillFlow::saveFinishedDrill(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    if (isEmptyManualExit(result) || !services_.saveResult) return;
    services_.saveResult(result, diagnosis, currentInputSourceId(), [] {});
}

void DrillFlow::showResultsIfCurrent(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                     const DrillLaunchContext& context, std::uint64_t generation,
                                     const PreDrillSnapshot& snapshot) {
    // A drill replaced since its screen was built keeps its save, not the screen.
    if (navigation_.trainingPhaseGeneration() != generation) return;
    navigation_.setTrainingPhase(TrainingPhase{ResultsPhase{result, diagnosis, snapshot, context}});
}

void DrillFlow::analyzeFinishedDrill(const DrillResult& result, bool recordsObservation) {
    if (!services_.analyzeDrill) return;
    const std::uint64_t request = coachingRequest_;
    const double started = services_.now();
    services_.analyzeDrill(result, recordsObservation,
                           [this, alive = std::weak_ptr<bool>(alive_), request,
                            started](AnalysisOrchestrator::Analysis analysis) {
                               auto flow = alive.lock();
                               if (!flow || !*flow || request != coachingRequest_) return;
                               // No typed text: the coaching's texts stay out of the log.
                               AppLog::info(AppLog::EventID::drillFlowCoachingReady,
                                            {AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds,
                                                                    static_cast<std::int64_t>(
                                                                        (services_.now() - started) * 1000))});
                               resultCoaching_ = std::move(analysis);
                               resultCoachingChanged.emit();
                           });
}

void DrillFlow::recordDrillCredit(const DrillResult& result, const DrillDiagnosis& diagnosis) {
    if (!services_.recordCredit) return;
    const std::string inputSourceId = currentInputSourceId();
    services_.recordCredit(drillCreditKey(inputSourceId, diagnosis), inputSourceId,
                           drillCreditType(diagnosis, result.accuracy));
}

void DrillFlow::handleDrillExit(const DrillDiagnosis& diagnosis, const DrillLaunchContext& context) {
    if (context.persistsResults && diagnosis.drillType == DrillType::fingerReach) {
        services_.texts->invalidateText(diagnosis, currentInputSourceId());
    }
    resolvePlannedStep(diagnosis, StepOutcome::Result::abandoned);
    endTrainingPresentation(false);
}

// --- the results screen

void DrillFlow::endTrainingPresentation(bool isReplacing) {
    if (!isReplacing) {
        if (const auto& phase = navigation_.trainingPhase()) {
            if (const auto* results = std::get_if<ResultsPhase>(&*phase);
                results && results->result.completionReason == DrillCompletionReason::manualExit) {
                const DrillDiagnosis diagnosis = results->diagnosis;
                resolvePlannedStep(diagnosis, StepOutcome::Result::skipped);
            }
        }
    }
    forgetPlannedSteps();
    planQueue_.clear();
    isPlanSession_ = false;
    drillInputSourceId_.reset();
    cancelSnapshotTask();
    navigation_.setTrainingPhase(std::nullopt);
    if (!isReplacing) setCaptureSuppression(false);
}

void DrillFlow::retryDrill(const DrillDiagnosis& diagnosis, const DrillLaunchContext& context,
                           const DrillResult& result) {
    if (services_.dismissFloatingPanels) services_.dismissFloatingPanels();
    const std::string inputSourceId = currentInputSourceId();
    std::string text;
    if (diagnosis.drillType == DrillType::fingerReach) {
        if (context.persistsResults) services_.texts->invalidateText(diagnosis, inputSourceId);
        text = services_.texts->launchText(diagnosis, inputSourceId);
    } else if (auto cached = services_.texts->cachedText(diagnosis, inputSourceId)) {
        text = std::move(*cached);
    } else if (!result.drillText.empty()) {
        text = result.drillText;
    } else {
        text = services_.texts->launchText(diagnosis, inputSourceId);
    }
    resetPreDrillState();
    showDrill(diagnosis, std::move(text), DrillLaunchContext{UUID::random(), context.persistsResults});
}

void DrillFlow::startNextDrill(const DrillDiagnosis& diagnosis, const DrillLaunchContext& endingContext) {
    if (services_.dismissFloatingPanels) services_.dismissFloatingPanels();
    if (!planQueue_.empty()) planQueue_.erase(planQueue_.begin());
    resetPreDrillState();
    const std::string inputSourceId = currentInputSourceId();
    std::string text = services_.texts->launchText(diagnosis, inputSourceId);
    showDrill(diagnosis, std::move(text), DrillLaunchContext{UUID::random(), endingContext.persistsResults});
    if (!planQueue_.empty()) services_.texts->prewarm(planQueue_, inputSourceId);
}

void DrillFlow::refreshTrainingAfterPlannedStep() {
    if (services_.refreshTraining) mainThread_.post(services_.refreshTraining);
}

void DrillFlow::resetPreDrillState() {
    drillInputSourceId_ = currentInputSourceId();
    cancelSnapshotTask();
}

void DrillFlow::cancelSnapshotTask() {
    if (auto task = std::exchange(snapshotTask_, nullptr)) task->cancelled = true;
}

void DrillFlow::forgetPlannedSteps() {
    resolvedPlannedStepIds_.clear();
    advancingPlannedStepIds_.clear();
    plannedNextDiagnosis_.reset();
    ++plannedStepEpoch_;
}

void DrillFlow::resolvePlannedStep(const DrillDiagnosis& diagnosis, StepOutcome::Result outcome) {
    if (!diagnosis.plannedStepId || !services_.advanceCurriculum) return;
    const std::int64_t stepId = *diagnosis.plannedStepId;
    // One record in flight per step; the step counts as done only once recorded.
    if (resolvedPlannedStepIds_.contains(stepId) || !advancingPlannedStepIds_.insert(stepId).second) return;
    const StepOutcome step{stepId, outcome, services_.nowMs()};
    // A finished drill's step is recorded as its results appear; the other
    // outcomes as the drill or its results are left.
    const auto failureEvent = outcome == StepOutcome::Result::completed
                                  ? AppLogEventID::trainingResultsViewCurriculumplannerAdvanceFailed
                                  : AppLogEventID::contentViewCurriculumplannerAdvanceFailed;
    const bool completed = outcome == StepOutcome::Result::completed;
    services_.advanceCurriculum(
        step, currentInputSourceId(),
        [this, alive = std::weak_ptr<bool>(alive_), failureEvent, stepId, completed, epoch = plannedStepEpoch_,
         request = coachingRequest_](std::exception_ptr error, std::optional<DrillDiagnosis> next) {
            auto flow = alive.lock();
            if (!flow || !*flow) return;
            const bool current = epoch == plannedStepEpoch_;
            if (current) advancingPlannedStepIds_.erase(stepId);
            if (error) {
                AppLog::error(failureEvent, {}, error);
                return;
            }
            if (current) resolvedPlannedStepIds_.insert(stepId);
            if (!completed) return;
            // The results of this drill are still the newest: they get the plan's next drill.
            if (next && current && request == coachingRequest_) {
                plannedNextDiagnosis_ = std::move(next);
                plannedNextDiagnosisChanged.emit();
            }
            refreshTrainingAfterPlannedStep();
        });
}

void DrillFlow::setCaptureSuppression(bool on) {
    captureSuppressed_ = on;
    if (services_.setCaptureSuppression) services_.setCaptureSuppression(on);
}

void DrillFlow::loadResultsHistory(const DrillResult& result, bool persistsResults,
                                   std::function<void(std::optional<std::vector<DrillSession>>)> done) {
    if (!persistsResults || result.completionReason == DrillCompletionReason::manualExit) return;
    if (!services_.loadRecentSessions) return;
    services_.loadRecentSessions(std::string(rawValueOf(result.drillType)), kResultsHistoryLimit, std::move(done));
}

void DrillFlow::loadTargetProgress(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                    const std::optional<std::vector<DrillSession>>& rows,
                                    std::function<void(ResultsHistory::TargetProgress)> done) {
    if (!services_.loadTargetProgress || !ResultsHistory::tracksTargetProgress(result.drillType)) return;
    const auto request = ResultsHistory::targetProgressRequest(result, diagnosis);
    auto fromRows = rows ? ResultsHistory::multiCharacterProgress(*rows, diagnosis)
                         : ResultsHistory::ProgressMap{};
    services_.loadTargetProgress(
        request.keys, request.words,
        [done = std::move(done), fromRows = std::move(fromRows)](
            std::optional<ResultsHistory::ProgressMap> keys,
            std::optional<ResultsHistory::ProgressMap> words) {
            ResultsHistory::TargetProgress progress;
            if (keys || !fromRows.empty()) {
                progress.keys = keys.value_or(ResultsHistory::ProgressMap{});
                for (const auto& [target, entry] : fromRows) (*progress.keys)[target] = entry;
            }
            progress.words = std::move(words);
            done(std::move(progress));
        });
}

void DrillFlow::loadNextPlannedTarget(const DrillDiagnosis& diagnosis,
                                      std::function<void(TrainingResultsFigures::NextPlannedTarget)> done) {
    if (!services_.loadNextPlannedTarget) return;
    services_.loadNextPlannedTarget(diagnosis, drillInputSourceId_.value_or(currentInputSourceId()), std::move(done));
}

void DrillFlow::loadNextDrillCandidates(std::function<void(std::vector<DrillDiagnosis>)> done) {
    if (!services_.loadNextDrillCandidates) {
        done(nextDrillCandidates());
        return;
    }
    services_.loadNextDrillCandidates(
        drillInputSourceId_.value_or(currentInputSourceId()),
        [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](
            std::optional<std::vector<DrillDiagnosis>> diagnoses) {
            auto flow = alive.lock();
            if (!flow || !*flow) return;
            done(diagnoses ? std::move(*diagnoses) : nextDrillCandidates());
        });
}

void DrillFlow::loadWeeklyDelta(const DrillDiagnosis& diagnosis,
                                std::function<void(std::optional<TargetAccuracyMeasures::WeeklyDelta>)> done) {
    if (!services_.loadWeeklyDelta) return;
    services_.loadWeeklyDelta(diagnosis, drillInputSourceId_.value_or(currentInputSourceId()), std::move(done));
}

void DrillFlow::loadDrillSessionWords(std::int64_t sessionTimestampMs,
                                      std::function<void(std::optional<std::vector<DrillWordAttempt>>)> done) {
    if (!services_.loadDrillSessionWords) return;
    services_.loadDrillSessionWords(sessionTimestampMs, std::move(done));
}

void DrillFlow::loadGauntletPersonalBest(const std::string& targets,
                                         std::function<void(std::optional<std::int64_t>)> done) {
    if (!services_.loadGauntletPersonalBest) {
        done(std::nullopt);
        return;
    }
    services_.loadGauntletPersonalBest(targets, std::move(done));
}

void DrillFlow::loadAverageWpm(std::function<void(std::optional<double>)> done) {
    if (!services_.loadAverageWpm) {
        done(std::nullopt);
        return;
    }
    services_.loadAverageWpm(currentInputSourceId(), std::move(done));
}

void DrillFlow::loadSpeedLadderBaseline(std::function<void(double)> done) {
    if (!services_.loadSpeedLadderBaseline) {
        done(kSpeedLadderFallbackWpm);
        return;
    }
    services_.loadSpeedLadderBaseline(currentInputSourceId(), kSpeedLadderFallbackWpm, std::move(done));
}

}  // namespace tarnwick
