#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/DrillCopyHistory.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "coaching/pipeline/AnalysisOrchestrator.hpp"
#include "curriculum/StepOutcome.hpp"
#include "drills/DrillCredits.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "drills/DrillTextSource.hpp"
#include "drills/PreDrillSnapshot.hpp"
#include "models/records/DrillRecords.hpp"
#include "results/ResultsHistory.hpp"
#include "results/TargetAccuracyMeasures.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class MainThreadExecutor;

// The window's drill presentations: launches single drills and planned
// sequences, prepares what a drill needs before its first key (text, input
// source, the target's pre-drill snapshot, suppression of passive capture),
// and handles the drill screens' completion and exit, the results screen's
// retry, next drill and return. Results are saved, credited and reported to
// the curriculum through the services. The route lives in the navigation
// state's `trainingPhase`. Main thread only; nothing here waits: the
// services answer through their callbacks, on the main thread.
class DrillFlow {
public:
    struct Services {
        std::function<std::string()> currentInputSourceId;
        // The capture switch: on flushes the open burst first, then suppresses
        // passive capture; off lifts it. Both resync the capture status.
        std::function<void(bool on)> setCaptureSuppression;
        // Whether a drill or its results are on screen (the language chip).
        std::function<void(bool active)> setTrainingActive;
        DrillTextSource* texts = nullptr;  // required
        // The target's standing before a drill; never fails.
        std::function<void(const DrillDiagnosis&, const std::string& inputSourceId,
                           std::function<void(PreDrillSnapshot)> done)>
            captureSnapshot;
        // Saves a finished drill; reports its own failures; `done` runs afterwards.
        std::function<void(const DrillResult&, const DrillDiagnosis&, const std::string& inputSourceId,
                           std::function<void()> done)>
            saveResult;
        // Stores the credit of a finished drill, then counts the input
        // source's passive words into it (the count stays 0 on failure).
        std::function<void(const std::string& key, const std::string& inputSourceId, CreditType type)> recordCredit;
        // Reports a planned step's outcome; `done` gets the failure, if any,
        // else the drill of the plan's next step (none when the plan has no more).
        std::function<void(const StepOutcome&, const std::string& inputSourceId,
                           std::function<void(std::exception_ptr, std::optional<DrillDiagnosis> next)> done)>
            advanceCurriculum;
        // The drilled targets' first and current accuracy: `keys` are single
        // characters, `words` whole words. Answered on the main thread; a
        // list that was asked for and failed comes back empty, one not asked
        // for (empty) as none.
        std::function<void(const std::vector<std::string>& keys, const std::vector<std::string>& words,
                           std::function<void(std::optional<ResultsHistory::ProgressMap> keys,
                                              std::optional<ResultsHistory::ProgressMap> words)>
                               done)>
            loadTargetProgress;
        std::function<void()> refreshTraining;         // the training tab's manual refresh
        std::function<void()> dismissFloatingPanels;   // closes an open hover panel
        std::function<double()> now;                    // seconds; default: the monotonic clock
        std::function<std::int64_t()> nowMs;            // milliseconds since 1970; default: the system clock
        // The coaching of a finished drill, worked out off the main thread
        // (after its save); `done` runs on the main thread and never misses.
        // `recordsObservation` stores what the coaching showed.
        std::function<void(const DrillResult&, bool recordsObservation,
                           std::function<void(AnalysisOrchestrator::Analysis)> done)>
            analyzeDrill;
        // The newest stored sessions of a drill type (up to `limit`, newest
        // first), read off the main thread; `done` runs on the main thread
        // with none when the read failed.
        std::function<void(const std::string& drillType, int limit,
                           std::function<void(std::optional<std::vector<DrillSession>>)> done)>
            loadRecentSessions;
        // The fastest earlier gauntlet run over a target text, answered on the main thread.
        std::function<void(const std::string& targets, std::function<void(std::optional<std::int64_t>)> done)>
            loadGauntletPersonalBest;
        // The user's usual speed on an input source, answered on the main
        // thread: none when unknown or unreadable (the classic screen).
        std::function<void(const std::string& inputSourceId, std::function<void(std::optional<double>)> done)>
            loadAverageWpm;
        // The speed ladder's baseline on an input source, else `fallback`; answered on the main thread.
        std::function<void(const std::string& inputSourceId, double fallback, std::function<void(double)> done)>
            loadSpeedLadderBaseline;
        // What the curriculum plan holds after a drill, answered on the main thread.
        std::function<void(const DrillDiagnosis&, const std::string& inputSourceId,
                           std::function<void(TrainingResultsFigures::NextPlannedTarget)> done)>
            loadNextPlannedTarget;
        // The input source's weakness diagnosis made after the drill was
        // stored, none when it failed; answered on the main thread.
        std::function<void(const std::string& inputSourceId,
                           std::function<void(std::optional<std::vector<DrillDiagnosis>>)> done)>
            loadNextDrillCandidates;
        // The drilled target's accuracy change this week, answered on the main thread.
        std::function<void(const DrillDiagnosis&, const std::string& inputSourceId,
                           std::function<void(std::optional<TargetAccuracyMeasures::WeeklyDelta>)> done)>
            loadWeeklyDelta;
        // The words of the drill session stored at a time, answered on the main thread (none when the read failed).
        std::function<void(std::int64_t sessionTimestampMs,
                           std::function<void(std::optional<std::vector<DrillWordAttempt>>)> done)>
            loadDrillSessionWords;
        // The stored verdict-copy stamps by key (answered on the main thread),
        // and the write of one new stamp.
        std::function<void(std::function<void(std::map<std::string, std::int64_t>)> done)> loadCopyStamps;
        std::function<void(const std::string& key, std::int64_t stampMs)> storeCopyStamp;
    };

    DrillFlow(MainWindowNavigationState& navigation, Services services, MainThreadExecutor* mainThread = nullptr);
    ~DrillFlow();
    DrillFlow(const DrillFlow&) = delete;
    DrillFlow& operator=(const DrillFlow&) = delete;

    // --- launchers

    // A drill launched from a tab; `preparedText` is a text the launcher made in advance.
    void startDrill(const DrillDiagnosis& diagnosis, std::optional<std::string> preparedText = std::nullopt);
    // A plan: the first drill runs, the rest wait in the plan queue. An empty list does nothing.
    void startPlanDrills(const std::vector<DrillDiagnosis>& diagnoses);
    // Prepares the texts of drills a tab offers, for the current input source.
    void prewarmTexts(const std::vector<DrillDiagnosis>& diagnoses);
    // The prepared text of a drill for the current input source; none on a miss.
    std::optional<std::string> cachedText(const DrillDiagnosis& diagnosis);
    void cancelPrewarm();

    // --- the drill screens

    void handleDrillAppear(const DrillDiagnosis& diagnosis);
    // `generation` is the navigation's `trainingPhaseGeneration` read when the screen was built.
    void handleDrillCompletion(const DrillResult& result, const DrillDiagnosis& diagnosis,
                               const DrillLaunchContext& context, std::uint64_t generation);
    void handleDrillExit(const DrillDiagnosis& diagnosis, const DrillLaunchContext& context);
    // A drill finished on a screen this flow did not present (onboarding's
    // first test): saved under the current input source like any finished
    // drill, with no results screen, credit or curriculum step.
    void saveFinishedDrill(const DrillResult& result, const DrillDiagnosis& diagnosis);

    // --- the results screen

    void retryDrill(const DrillDiagnosis& diagnosis, const DrillLaunchContext& context, const DrillResult& result);
    void endTrainingPresentation(bool isReplacing);
    void startNextDrill(const DrillDiagnosis& diagnosis, const DrillLaunchContext& endingContext);
    void refreshTrainingAfterPlannedStep();

    // --- state the results screen reads

    std::optional<DrillDiagnosis> planNextDiagnosis() const;
    bool isPlanSession() const { return isPlanSession_; }
    const std::vector<DrillDiagnosis>& planQueue() const { return planQueue_; }
    const std::optional<std::string>& drillInputSourceId() const { return drillInputSourceId_; }
    bool hasPreDrillSnapshotTask() const { return snapshotTask_ != nullptr; }
    bool isCaptureSuppressed() const { return captureSuppressed_; }
    // The coaching of the latest finished drill, once worked out; none while
    // it is being worked out or when the drill had nothing to coach.
    const std::optional<AnalysisOrchestrator::Analysis>& resultCoaching() const { return resultCoaching_; }
    Signal<> resultCoachingChanged;
    // The drill of the plan's next step once a finished planned drill's step
    // was recorded; none before, and for drills outside the plan.
    const std::optional<DrillDiagnosis>& plannedNextDiagnosis() const { return plannedNextDiagnosis_; }
    Signal<> plannedNextDiagnosisChanged;
    // The drilled targets' progress for a stored result's screen: key
    // progress (single keys read, longer targets from `rows` when present)
    // and word progress; `done` never runs when nothing applies or the
    // service is missing.
    void loadTargetProgress(const DrillResult& result, const DrillDiagnosis& diagnosis,
                            const std::optional<std::vector<DrillSession>>& rows,
                            std::function<void(ResultsHistory::TargetProgress)> done);
    // The recent sessions of a stored result's drill type, for its results
    // screen; nothing is read (and `done` never runs) for a left or unsaved drill.
    void loadResultsHistory(const DrillResult& result, bool persistsResults,
                            std::function<void(std::optional<std::vector<DrillSession>>)> done);
    // The ranked drills the results screen suggests its next drill from (the
    // Training tab's current list); empty until the window sets a source.
    void setNextDrillCandidates(std::function<std::vector<DrillDiagnosis>()> source) {
        nextDrillCandidates_ = std::move(source);
    }
    std::vector<DrillDiagnosis> nextDrillCandidates() const {
        return nextDrillCandidates_ ? nextDrillCandidates_() : std::vector<DrillDiagnosis>{};
    }
    // The ranked drills for a stored drill's results screen: a diagnosis made
    // now, so it counts the drill just stored; the Training tab's list when
    // the service is missing or the diagnosis failed. `done` runs on the main thread.
    void loadNextDrillCandidates(std::function<void(std::vector<DrillDiagnosis>)> done);
    // The plan's next target for a stored standard drill's results screen;
    // `done` never runs when the service is missing.
    void loadNextPlannedTarget(const DrillDiagnosis& diagnosis,
                               std::function<void(TrainingResultsFigures::NextPlannedTarget)> done);
    // The drilled target's accuracy change this week; `done` never runs when the service is missing.
    void loadWeeklyDelta(const DrillDiagnosis& diagnosis,
                         std::function<void(std::optional<TargetAccuracyMeasures::WeeklyDelta>)> done);
    // The words of the stored session at `sessionTimestampMs`; `done` never runs when the service is missing.
    void loadDrillSessionWords(std::int64_t sessionTimestampMs,
                               std::function<void(std::optional<std::vector<DrillWordAttempt>>)> done);
    // The gauntlet screen's best time on `targets`; `done` gets none without a reader.
    void loadGauntletPersonalBest(const std::string& targets, std::function<void(std::optional<std::int64_t>)> done);
    // The user's usual speed on the current layout; `done` gets none without a reader.
    void loadAverageWpm(std::function<void(std::optional<double>)> done);
    // The speed ladder's baseline on the current layout; `done` gets 60 without a reader.
    void loadSpeedLadderBaseline(std::function<void(double)> done);
    static constexpr double kSpeedLadderFallbackWpm = 60;
    // When each verdict-copy variant of the results screen was last shown.
    DrillCopyHistory& copyHistory() { return copyHistory_; }

    MainWindowNavigationState& navigation() const { return navigation_; }

    // An empty manual exit: nothing typed, nothing to save.
    static bool isEmptyManualExit(const DrillResult& result);

    static constexpr int kResultsHistoryLimit = 100;

private:
    struct SnapshotTask;

    void launchDrill(const DrillDiagnosis& diagnosis, std::optional<std::string> preparedText,
                     const DrillLaunchContext& context);
    void prepareStandaloneLaunch(const std::string& inputSourceId);
    void resetPreDrillState();
    void cancelSnapshotTask();
    void finishCompletion(const DrillResult& result, const DrillDiagnosis& diagnosis, const DrillLaunchContext& context,
                          std::uint64_t generation, const std::string& inputSourceId, const PreDrillSnapshot& snapshot);
    void showResultsIfCurrent(const DrillResult& result, const DrillDiagnosis& diagnosis,
                              const DrillLaunchContext& context, std::uint64_t generation,
                              const PreDrillSnapshot& snapshot);
    void recordDrillCredit(const DrillResult& result, const DrillDiagnosis& diagnosis);
    void analyzeFinishedDrill(const DrillResult& result, bool recordsObservation);
    void resolvePlannedStep(const DrillDiagnosis& diagnosis, StepOutcome::Result outcome);
    void forgetPlannedSteps();
    void setCaptureSuppression(bool on);
    void showDrill(const DrillDiagnosis& diagnosis, std::string text, const DrillLaunchContext& context);
    std::string currentInputSourceId() const;

    MainWindowNavigationState& navigation_;
    Services services_;
    MainThreadExecutor& mainThread_;
    std::shared_ptr<bool> alive_;  // callbacks hold it weakly
    ScopedConnection phaseObservation_;

    std::vector<DrillDiagnosis> planQueue_;
    bool isPlanSession_ = false;
    // Steps recorded in this presentation, and steps whose record is on its
    // way; a failed record marks nothing, so the next showing tries again.
    std::set<std::int64_t> resolvedPlannedStepIds_;
    std::set<std::int64_t> advancingPlannedStepIds_;
    std::uint64_t plannedStepEpoch_ = 0;  // advances when the presentation's records are forgotten
    std::optional<DrillDiagnosis> plannedNextDiagnosis_;
    std::optional<double> drillLaunchStartedAt_;
    std::optional<std::string> drillInputSourceId_;
    std::shared_ptr<SnapshotTask> snapshotTask_;
    bool captureSuppressed_ = false;
    std::optional<AnalysisOrchestrator::Analysis> resultCoaching_;
    std::uint64_t coachingRequest_ = 0;  // the newest drill's analysis; older answers are dropped
    DrillCopyHistory copyHistory_;
    std::function<std::vector<DrillDiagnosis>()> nextDrillCandidates_;
    bool copyStampsRequested_ = false;  // loaded once, at the first launch, well before any results
};

}  // namespace tarnwick
