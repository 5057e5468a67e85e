#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <map>

#include "app/DrillFlow.hpp"
#include "app/DrillScreenChoice.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;

// Texts that tell where they came from.
class RecordingTexts final : public DrillTextSource {
public:
    std::string launchText(const DrillDiagnosis& diagnosis, const std::string&) override {
        launched.push_back(diagnosis.target);
        return "launch " + diagnosis.target + " " + std::to_string(launched.size());
    }
    std::optional<std::string> cachedText(const DrillDiagnosis& diagnosis, const std::string&) override {
        const auto found = cache.find(diagnosis.target);
        if (found == cache.end()) return std::nullopt;
        return found->second;
    }
    void invalidateText(const DrillDiagnosis& diagnosis, const std::string&) override {
        invalidated.push_back(diagnosis.target);
        cache.erase(diagnosis.target);
    }
    void prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string&) override {
        Strings targets;
        for (const auto& d : diagnoses) targets.push_back(d.target);
        prewarmed.push_back(targets);
    }
    std::map<std::string, std::string> cache;
    Strings launched, invalidated;
    std::vector<Strings> prewarmed;
};

class DrillFlowTest : public ::testing::Test {
protected:
    DrillFlowTest() {
        MainThreadExecutor::install(&mainThread);
        DrillFlow::Services services;
        services.currentInputSourceId = [this] { return inputSource; };
        services.setCaptureSuppression = [this](bool on) { suppression.push_back(on); };
        services.setTrainingActive = [this](bool active) { trainingActive = active; };
        services.texts = &texts;
        services.captureSnapshot = [this](const DrillDiagnosis& d, const std::string&,
                                          std::function<void(PreDrillSnapshot)> done) {
            snapshotsTaken.push_back(d.target);
            pendingSnapshots.push_back(std::move(done));
        };
        services.saveResult = [this](const DrillResult& r, const DrillDiagnosis&, const std::string& source,
                                     std::function<void()> done) {
            saved.push_back(r.drillText + "@" + source);
            done();
        };
        services.analyzeDrill = [this](const DrillResult& r, bool records,
                                       std::function<void(AnalysisOrchestrator::Analysis)> done) {
            analyses.push_back(r.drillText + (records ? " recorded" : " not recorded") + " after " +
                               std::to_string(saved.size()) + " saves");
            pendingCoaching.push_back(std::move(done));
        };
        services.recordCredit = [this](const std::string& key, const std::string&, CreditType type) {
            credits.emplace_back(key, type);
        };
        services.advanceCurriculum = [this](const StepOutcome& step, const std::string&, auto done) {
            outcomes.emplace_back(step.stepId, step.result);
            if (holdAdvances) {
                heldAdvances.push_back(std::move(done));
                return;
            }
            done(nullptr, nextPlannedDrill);
        };
        services.loadNextDrillCandidates = [this](const std::string& source, auto done) {
            diagnosisRequests.push_back(source);
            pendingDiagnoses.push_back(std::move(done));
        };
        services.refreshTraining = [this] { ++trainingRefreshes; };
        services.dismissFloatingPanels = [this] { ++panelDismissals; };
        services.now = [this] { return clock; };
        services.nowMs = [] { return std::int64_t{1'700'000'000'000}; };
        flow = std::make_unique<DrillFlow>(navigation, std::move(services), &mainThread);
    }

    static DrillDiagnosis drill(DrillType type, std::string target, std::optional<std::int64_t> step = std::nullopt,
                                double baseline = 90) {
        DrillDiagnosis d;
        d.drillType = type;
        d.target = std::move(target);
        d.exerciseFormat = defaultFormat(type);
        d.plannedStepId = step;
        d.baselineAccuracy = baseline;
        return d;
    }
    static PreDrillSnapshot snapshotWithPriorSessions(int count) {
        PreDrillSnapshot snapshot;
        snapshot.priorSessionCount = count;
        return snapshot;
    }
    static DrillResult finished(std::string text, double accuracy = 95) {
        DrillResult r;
        r.completionReason = DrillCompletionReason::textExhausted;
        r.accuracy = accuracy;
        r.drillText = std::move(text);
        r.wordsCompleted = 3;
        r.keystrokeLog.push_back({"a", "a", 0, 0.1, true, 4});
        return r;
    }
    static DrillResult manualExit(bool typed) {
        DrillResult r;
        r.completionReason = DrillCompletionReason::manualExit;
        if (typed) r.keystrokeLog.push_back({"a", "s", 0, 0.1, false, 1});
        return r;
    }

    const DrillPhase* drillPhase() const {
        const auto& phase = navigation.trainingPhase();
        return phase ? std::get_if<DrillPhase>(&*phase) : nullptr;
    }
    const ResultsPhase* resultsPhase() const {
        const auto& phase = navigation.trainingPhase();
        return phase ? std::get_if<ResultsPhase>(&*phase) : nullptr;
    }
    // The drill screen on show appears and finishes with `result`.
    void complete(const DrillResult& result, bool appear = true) {
        const DrillPhase current = *drillPhase();
        if (appear) flow->handleDrillAppear(current.diagnosis);
        const auto generation = navigation.trainingPhaseGeneration();
        flow->handleDrillCompletion(result, current.diagnosis, current.launchContext, generation);
        answerSnapshots();
        mainThread.drain();
    }
    void answerSnapshots() {
        auto pending = std::exchange(pendingSnapshots, {});
        for (auto& done : pending) done(snapshotWithPriorSessions(4));
    }

    ManualMainThreadExecutor mainThread;
    MainWindowNavigationState navigation;
    RecordingTexts texts;
    std::string inputSource = "com.apple.keylayout.US";
    double clock = 100;
    std::vector<bool> suppression;
    bool trainingActive = false;
    Strings snapshotsTaken;
    std::vector<std::function<void(PreDrillSnapshot)>> pendingSnapshots;
    Strings saved;
    Strings analyses;
    std::vector<std::function<void(AnalysisOrchestrator::Analysis)>> pendingCoaching;
    std::vector<std::pair<std::string, CreditType>> credits;
    std::vector<std::pair<std::int64_t, StepOutcome::Result>> outcomes;
    Strings diagnosisRequests;
    std::vector<std::function<void(std::optional<std::vector<DrillDiagnosis>>)>> pendingDiagnoses;
    int trainingRefreshes = 0;
    // Advances answer at once unless held; an answer gives `nextPlannedDrill`.
    bool holdAdvances = false;
    std::vector<std::function<void(std::exception_ptr, std::optional<DrillDiagnosis>)>> heldAdvances;
    std::optional<DrillDiagnosis> nextPlannedDrill;
    int panelDismissals = 0;
    std::unique_ptr<DrillFlow> flow;
};

TEST_F(DrillFlowTest, AnEmptyPlanChangesNothing) {
    flow->startPlanDrills({});
    EXPECT_FALSE(navigation.trainingPhase());
    EXPECT_EQ(navigation.trainingPhaseGeneration(), 0u);
    EXPECT_TRUE(suppression.empty());
    EXPECT_FALSE(flow->isPlanSession());
}

TEST_F(DrillFlowTest, APlanRunsItsHeadPrewarmsTheRestAndRetryKeepsTheQueue) {
    flow->startPlanDrills({drill(DrillType::keyFocus, "a"), drill(DrillType::keyFocus, "b"),
                           drill(DrillType::keyFocus, "c")});
    ASSERT_TRUE(drillPhase());
    EXPECT_EQ(drillPhase()->customText, "launch a 1");
    EXPECT_TRUE(flow->isPlanSession());
    EXPECT_EQ(texts.prewarmed, (std::vector<Strings>{{"b", "c"}}));
    EXPECT_EQ(flow->planNextDiagnosis()->target, "b");

    complete(finished("launch a 1"));
    ASSERT_TRUE(resultsPhase());
    const ResultsPhase results = *resultsPhase();
    flow->retryDrill(results.diagnosis, results.launchContext, results.result);
    ASSERT_TRUE(drillPhase());
    EXPECT_NE(drillPhase()->launchContext.presentationID, results.launchContext.presentationID);
    EXPECT_EQ(flow->planQueue().size(), 2u);
    EXPECT_TRUE(flow->isPlanSession());

    // A next drill drops one queued drill, whichever it runs.
    complete(finished("again"));
    flow->startNextDrill(drill(DrillType::keyFocus, "other"), resultsPhase()->launchContext);
    EXPECT_EQ(drillPhase()->diagnosis.target, "other");
    ASSERT_EQ(flow->planQueue().size(), 1u);
    EXPECT_EQ(flow->planQueue().front().target, "c");
    EXPECT_EQ(texts.prewarmed.back(), (Strings{"c"}));

    complete(finished("other"));
    flow->startNextDrill(drill(DrillType::keyFocus, "c"), resultsPhase()->launchContext);
    complete(finished("c"));
    EXPECT_FALSE(flow->planNextDiagnosis());
    flow->startNextDrill(drill(DrillType::keyFocus, "extra"), resultsPhase()->launchContext);
    EXPECT_TRUE(flow->planQueue().empty());
    EXPECT_EQ(drillPhase()->diagnosis.target, "extra");
    EXPECT_TRUE(flow->isPlanSession());
    EXPECT_EQ(panelDismissals, 4);
}

TEST_F(DrillFlowTest, APlanOfOneShowsItsResultsWithoutANextDrill) {
    flow->startPlanDrills({drill(DrillType::keyFocus, "a")});
    EXPECT_TRUE(texts.prewarmed.empty());
    complete(finished("x"));
    ASSERT_TRUE(resultsPhase());
    EXPECT_FALSE(flow->planNextDiagnosis());
    EXPECT_TRUE(flow->isPlanSession());
    EXPECT_EQ(resultsPhase()->snapshot.priorSessionCount, 4);
}

TEST_F(DrillFlowTest, PlannedStepsAreReportedOncePerStepUntilThePresentationEnds) {
    using R = StepOutcome::Result;
    // Leaving a drill abandons its step.
    flow->startDrill(drill(DrillType::keyFocus, "a", 11));
    flow->handleDrillExit(drillPhase()->diagnosis, drillPhase()->launchContext);
    EXPECT_FALSE(navigation.trainingPhase());

    // Leaving the results of a manual exit skips its step; a finished drill's
    // step is completed once its results appear, and leaving them adds nothing.
    flow->startDrill(drill(DrillType::keyFocus, "b", 12));
    complete(manualExit(true));
    flow->endTrainingPresentation(false);
    flow->startDrill(drill(DrillType::keyFocus, "c", 13));
    complete(finished("c"));
    flow->endTrainingPresentation(false);
    // No step id, no report.
    flow->startDrill(drill(DrillType::keyFocus, "d"));
    flow->handleDrillExit(drillPhase()->diagnosis, drillPhase()->launchContext);
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::int64_t, R>>{
                            {11, R::abandoned}, {12, R::skipped}, {13, R::completed}}));

    // Moving on from a manual exit's results reports nothing; leaving the
    // next drill abandons the step once.
    flow->startPlanDrills({drill(DrillType::keyFocus, "e", 14), drill(DrillType::keyFocus, "e", 14)});
    complete(manualExit(true));
    flow->startNextDrill(drill(DrillType::keyFocus, "e", 14), resultsPhase()->launchContext);
    flow->handleDrillExit(drillPhase()->diagnosis, drillPhase()->launchContext);
    EXPECT_EQ(outcomes.back(), (std::pair<std::int64_t, R>{14, R::abandoned}));
    flow->startDrill(drill(DrillType::keyFocus, "e", 14));
    flow->handleDrillExit(drillPhase()->diagnosis, drillPhase()->launchContext);
    EXPECT_EQ(outcomes.size(), 5u) << "a new presentation may report the step again";
}

TEST_F(DrillFlowTest, SavingAndCreditsFollowHowTheDrillEnded) {
    struct Case {
        const char* name;
        DrillType type;
        double baseline;
        DrillResult result;
        bool saved;
        std::optional<CreditType> credit;
    };
    const std::vector<Case> cases{
        {"an empty manual exit", DrillType::keyFocus, 90, manualExit(false), false, std::nullopt},
        {"a manual exit with typing", DrillType::keyFocus, 90, manualExit(true), true, std::nullopt},
        {"accuracy equal to the baseline", DrillType::keyFocus, 95, finished("t", 95), true, CreditType::escalated},
        {"accuracy above the baseline", DrillType::keyFocus, 94.9, finished("t", 95), true, CreditType::earned},
        {"a slow burn below its baseline", DrillType::slowBurn, 99, finished("t", 50), true, CreditType::earned},
        {"a rhythm drill below its baseline", DrillType::rhythmBuilder, 99, finished("t", 50), true,
         CreditType::earned},
    };
    for (const auto& c : cases) {
        saved.clear();
        credits.clear();
        flow->startDrill(drill(c.type, "e", std::nullopt, c.baseline));
        complete(c.result);
        EXPECT_TRUE(resultsPhase()) << c.name;
        EXPECT_EQ(saved.size(), c.saved ? 1u : 0u) << c.name;
        if (c.credit) {
            ASSERT_EQ(credits.size(), 1u) << c.name;
            EXPECT_EQ(credits[0].first, "com.apple.keylayout.US:" + std::string(rawValueOf(c.type)) + ":e") << c.name;
            EXPECT_EQ(credits[0].second, *c.credit) << c.name;
        } else {
            EXPECT_TRUE(credits.empty()) << c.name;
        }
    }

    // A word-replay credit is keyed by its first word.
    credits.clear();
    flow->startDrill(drill(DrillType::wordReplay, " their , there"));
    complete(finished("their there"));
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0].first, "com.apple.keylayout.US:wordReplay:their");
}

TEST_F(DrillFlowTest, ADrillFinishedOutsideTheFlowIsOnlySaved) {
    flow->saveFinishedDrill(finished("first test"), drill(DrillType::onboarding, "onboarding"));
    mainThread.drain();
    EXPECT_EQ(saved, Strings{"first test@com.apple.keylayout.US"});
    EXPECT_FALSE(navigation.trainingPhase());
    EXPECT_TRUE(credits.empty());
    EXPECT_TRUE(analyses.empty());
    EXPECT_TRUE(suppression.empty());

    flow->saveFinishedDrill(manualExit(false), drill(DrillType::onboarding, "onboarding"));
    EXPECT_EQ(saved.size(), 1u);  // nothing typed, nothing stored
}

TEST_F(DrillFlowTest, TheCoachingOfTheNewestDrillReachesTheFlowAfterItsSave) {
    auto coaching = [](std::string headline) {
        AnalysisOrchestrator::Analysis a;
        a.rendered.headline = std::move(headline);
        return a;
    };
    int changes = 0;
    auto observed = flow->resultCoachingChanged.connect([&] { ++changes; });
    flow->startDrill(drill(DrillType::keyFocus, "e"));
    complete(finished("one"));
    EXPECT_EQ(analyses, (Strings{"one recorded after 1 saves"}));
    EXPECT_FALSE(flow->resultCoaching());
    pendingCoaching.back()(coaching("First"));
    ASSERT_TRUE(flow->resultCoaching());
    EXPECT_EQ(flow->resultCoaching()->rendered.headline, "First");

    // A newer drill clears it; the older drill's late answer is dropped.
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    complete(finished("two"));
    EXPECT_FALSE(flow->resultCoaching());
    pendingCoaching.front()(coaching("Stale"));
    EXPECT_FALSE(flow->resultCoaching());
    pendingCoaching.back()(coaching("Second"));
    EXPECT_EQ(flow->resultCoaching()->rendered.headline, "Second");
    EXPECT_EQ(changes, 3);

    // Nothing typed: nothing to coach.
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    complete(manualExit(false));
    EXPECT_EQ(analyses.size(), 2u);
}

TEST_F(DrillFlowTest, TheNextDrillComesFromAFreshDiagnosisElseTheTrainingList) {
    flow->setNextDrillCandidates([] { return std::vector<DrillDiagnosis>{drill(DrillType::keyFocus, "t")}; });
    std::vector<Strings> answers;
    const auto record = [&answers](std::vector<DrillDiagnosis> ranked) {
        Strings targets;
        for (const auto& d : ranked) targets.push_back(d.target);
        answers.push_back(targets);
    };
    for (int i = 0; i < 3; ++i) flow->loadNextDrillCandidates(record);
    ASSERT_EQ(pendingDiagnoses.size(), 3u);
    EXPECT_EQ(diagnosisRequests, Strings(3, inputSource));

    pendingDiagnoses[0](std::vector<DrillDiagnosis>{drill(DrillType::bigramFlow, "th"), drill(DrillType::keyFocus, "e")});
    pendingDiagnoses[1](std::nullopt);  // the diagnosis failed: the Training tab's list
    EXPECT_EQ(answers, (std::vector<Strings>{{"th", "e"}, {"t"}}));

    flow.reset();  // an answer after the flow is gone reaches nobody
    pendingDiagnoses[2](std::vector<DrillDiagnosis>{drill(DrillType::keyFocus, "x")});
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(DrillFlowTest, APreviewIsShownButNeitherSavedNorCredited) {
    navigation.setTrainingPhase(TrainingPhase{DrillPhase{drill(DrillType::fingerReach, "th"), "text",
                                                         DrillLaunchContext{UUID::random(), false}}});
    complete(finished("text"));
    EXPECT_TRUE(resultsPhase());
    EXPECT_EQ(analyses, (Strings{"text not recorded after 0 saves"}));
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(credits.empty());
    EXPECT_TRUE(texts.invalidated.empty());
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    EXPECT_FALSE(drillPhase()->launchContext.persistsResults);
}

TEST_F(DrillFlowTest, ALateCompletionIsSavedButNotShown) {
    flow->startDrill(drill(DrillType::keyFocus, "a"));
    const DrillPhase first = *drillPhase();
    flow->handleDrillAppear(first.diagnosis);
    const auto generation = navigation.trainingPhaseGeneration();
    flow->handleDrillCompletion(finished("first"), first.diagnosis, first.launchContext, generation);
    // The user starts another drill before the first one's snapshot came back.
    flow->startDrill(drill(DrillType::keyFocus, "b"));
    answerSnapshots();
    mainThread.drain();
    EXPECT_EQ(saved, (Strings{"first@com.apple.keylayout.US"}));
    EXPECT_EQ(credits.size(), 1u);
    ASSERT_TRUE(drillPhase());
    EXPECT_EQ(drillPhase()->diagnosis.target, "b");
}

TEST_F(DrillFlowTest, CaptureStaysSuppressedFromTheFirstLaunchUntilTheDashboard) {
    flow->startDrill(drill(DrillType::keyFocus, "a", 21));
    EXPECT_TRUE(trainingActive);
    complete(manualExit(true));
    const ResultsPhase results = *resultsPhase();
    flow->retryDrill(results.diagnosis, results.launchContext, results.result);
    complete(finished("a"));
    flow->startNextDrill(drill(DrillType::keyFocus, "b"), resultsPhase()->launchContext);
    complete(manualExit(true));
    // A standalone launch over shown results ends them without a report and
    // without lifting suppression; only the retried drill's finish was reported.
    flow->startDrill(drill(DrillType::keyFocus, "c", 22));
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::int64_t, StepOutcome::Result>>{
                            {21, StepOutcome::Result::completed}}));
    EXPECT_TRUE(flow->isCaptureSuppressed());
    EXPECT_EQ(std::count(suppression.begin(), suppression.end(), false), 0);
    EXPECT_TRUE(trainingActive);

    flow->endTrainingPresentation(false);
    EXPECT_EQ(suppression, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(flow->isCaptureSuppressed());
    EXPECT_FALSE(trainingActive);
}

TEST_F(DrillFlowTest, RetryTextsAndFingerReachInvalidation) {
    // Any other drill reuses the cached text, else the text just typed.
    flow->startDrill(drill(DrillType::keyFocus, "a"), "prepared a");
    EXPECT_TRUE(texts.launched.empty()) << "a prepared text is not looked up";
    complete(finished("typed a"));
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    EXPECT_EQ(drillPhase()->customText, "typed a");
    texts.cache["a"] = "cached a";
    complete(finished("typed a"));
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    EXPECT_EQ(drillPhase()->customText, "cached a");

    // A finger-reach drill never reuses its text: finishing, exiting and retrying invalidate it.
    flow->startDrill(drill(DrillType::fingerReach, "th"));
    texts.cache["th"] = "old reach";
    complete(finished("old reach"));
    EXPECT_EQ(texts.invalidated, (Strings{"th"}));
    texts.cache["th"] = "old reach";
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    EXPECT_EQ(texts.invalidated, (Strings{"th", "th"}));
    EXPECT_NE(drillPhase()->customText, "old reach");
    flow->handleDrillExit(drillPhase()->diagnosis, drillPhase()->launchContext);
    EXPECT_EQ(texts.invalidated.size(), 3u);
}

TEST_F(DrillFlowTest, SnapshotsAndLaunchTimings) {
    const auto samplesOf = [](const std::string& key) {
        const auto samples = PerformanceTelemetry::snapshot().samples;
        const auto found = samples.find(key);
        return found == samples.end() ? std::vector<double>{} : found->second;
    };
    const std::string startKey = "drill_launch.start_ms|drill_type=keyFocus,text_source=lookup";
    const std::string frameKey = "drill_launch.first_frame_ms|drill_type=keyFocus";
    const auto startsBefore = samplesOf(startKey).size();
    const auto framesBefore = samplesOf(frameKey).size();

    flow->startDrill(drill(DrillType::keyFocus, "a"));
    clock += 0.25;
    flow->handleDrillAppear(drillPhase()->diagnosis);
    flow->handleDrillAppear(drillPhase()->diagnosis);
    EXPECT_EQ(samplesOf(startKey).size(), startsBefore + 1);
    ASSERT_EQ(samplesOf(frameKey).size(), framesBefore + 1) << "one first-frame sample per launch";
    EXPECT_DOUBLE_EQ(samplesOf(frameKey).back(), 250);

    // The completion waits for the current snapshot; the replaced one is never awaited.
    const DrillPhase current = *drillPhase();
    flow->handleDrillCompletion(finished("a"), current.diagnosis, current.launchContext,
                                navigation.trainingPhaseGeneration());
    EXPECT_FALSE(flow->hasPreDrillSnapshotTask());
    EXPECT_EQ(snapshotsTaken.size(), 2u);
    pendingSnapshots.back()(snapshotWithPriorSessions(9));
    mainThread.drain();
    ASSERT_TRUE(resultsPhase());
    EXPECT_EQ(resultsPhase()->snapshot.priorSessionCount, 9);

    // Without an appearance the completion takes the snapshot itself; plans record no timings.
    flow->startPlanDrills({drill(DrillType::keyFocus, "p")});
    pendingSnapshots.clear();
    complete(finished("p"), false);
    EXPECT_EQ(snapshotsTaken.back(), "p");
    EXPECT_TRUE(resultsPhase());
    flow->retryDrill(resultsPhase()->diagnosis, resultsPhase()->launchContext, resultsPhase()->result);
    flow->handleDrillAppear(drillPhase()->diagnosis);
    EXPECT_EQ(samplesOf(frameKey).size(), framesBefore + 1);

    flow->refreshTrainingAfterPlannedStep();
    mainThread.drain();
    EXPECT_EQ(trainingRefreshes, 1);
}

TEST_F(DrillFlowTest, AFailedStepRecordIsLoggedAndTriedAgainOnTheNextShowing) {
    using R = StepOutcome::Result;
    holdAdvances = true;
    flow->startDrill(drill(DrillType::keyFocus, "a", 31));
    complete(finished("a"));
    ASSERT_EQ(heldAdvances.size(), 1u);
    // While the record is on its way the step is not sent twice.
    const ResultsPhase first = *resultsPhase();
    flow->retryDrill(first.diagnosis, first.launchContext, first.result);
    complete(finished("a"));
    EXPECT_EQ(heldAdvances.size(), 1u);

    std::exchange(heldAdvances, {}).front()(std::make_exception_ptr(std::runtime_error("locked")), std::nullopt);
    const auto lines = AppLog::recentLines(50);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("dashboard.training.training_results_view.curriculumplanner_advance_failed") !=
               std::string::npos;
    }));
    EXPECT_FALSE(flow->plannedNextDiagnosis());
    EXPECT_EQ(trainingRefreshes, 0);

    // The next showing of the step's results records it again; once recorded, never again.
    const ResultsPhase second = *resultsPhase();
    flow->retryDrill(second.diagnosis, second.launchContext, second.result);
    complete(finished("a"));
    ASSERT_EQ(heldAdvances.size(), 1u);
    auto next = drill(DrillType::wordReplay, "then", 32);
    std::exchange(heldAdvances, {}).front()(nullptr, next);
    mainThread.drain();
    EXPECT_EQ(flow->plannedNextDiagnosis()->target, "then");
    EXPECT_EQ(trainingRefreshes, 1);
    const ResultsPhase third = *resultsPhase();
    flow->retryDrill(third.diagnosis, third.launchContext, third.result);
    complete(finished("a"));
    EXPECT_TRUE(heldAdvances.empty());
    EXPECT_FALSE(flow->plannedNextDiagnosis()) << "a new completion starts without the plan's answer";
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::int64_t, R>>{{31, R::completed}, {31, R::completed}}));
}

TEST_F(DrillFlowTest, AStepRecordAnsweringAfterThePresentationEndedChangesNothing) {
    holdAdvances = true;
    flow->startDrill(drill(DrillType::keyFocus, "a", 41));
    complete(finished("a"));
    flow->endTrainingPresentation(false);
    std::exchange(heldAdvances, {}).front()(nullptr, drill(DrillType::wordReplay, "late"));
    EXPECT_FALSE(flow->plannedNextDiagnosis());
    // The new presentation still reports the step.
    flow->startDrill(drill(DrillType::keyFocus, "a", 41));
    complete(finished("a"));
    EXPECT_EQ(heldAdvances.size(), 1u);
}

// --- what the window builds for a drill route

TEST(DrillScreenChoiceTest, TheScreenFollowsFormatThenType) {
    struct Case {
        DrillType type;
        DrillFormat format;
        bool persists;
        bool correctionsSetting;
        DrillScreenKind kind;
        bool onboardingExit;
        std::optional<bool> corrections;
    };
    using T = DrillType;
    using F = DrillFormat;
    using S = DrillScreenKind;
    const std::vector<Case> cases{
        {T::contrast, F::classic, true, false, S::trainingDrill, false, std::nullopt},
        {T::contrast, F::flashCards, true, false, S::contrastDrill, false, false},
        {T::fingerReach, F::flashCards, true, true, S::fingerReachDrill, false, true},
        {T::fingerReach, F::classic, true, true, S::trainingDrill, false, std::nullopt},
        {T::wordReplay, F::flashCards, true, false, S::flashCardDrill, false, true},
        {T::keyFocus, F::classic, false, false, S::trainingDrill, true, std::nullopt},
        {T::fingerDrill, F::gauntlet, true, false, S::gauntletDrill, false, std::nullopt},
        {T::speedLadder, F::speedLadder, true, false, S::speedLadderDrill, false, std::nullopt},
        {T::keyFocus, F::speedLadder, true, false, S::speedLadderDrill, false, std::nullopt},
    };
    for (const auto& c : cases) {
        DrillDiagnosis d;
        d.drillType = c.type;
        d.exerciseFormat = c.format;
        d.target = "e";
        const auto choice = chooseDrillScreen(d, "one two", {UUID::random(), c.persists}, c.correctionsSetting);
        const std::string name = std::string(rawValueOf(c.type)) + " in " + std::string(rawValueOf(c.format));
        EXPECT_EQ(choice.kind, c.kind) << name;
        EXPECT_EQ(choice.allowsOnboardingExit, c.onboardingExit) << name;
        EXPECT_EQ(choice.allowCorrections, c.corrections) << name;
        EXPECT_EQ(choice.drillText, "one two") << name;
        EXPECT_EQ(choice.startDelay, 0) << name;
    }
}

TEST(DrillScreenChoiceTest, SpeedLadderWordsAndTargetKey) {
    EXPECT_EQ(speedLadderWords("   "), Strings{});
    EXPECT_EQ(speedLadderWords("  one   two\nthree  "), (Strings{"one", "two\nthree"}));
    EXPECT_EQ(speedLadderWords(""), Strings{});

    DrillDiagnosis d;
    d.drillType = DrillType::speedLadder;
    d.exerciseFormat = DrillFormat::speedLadder;
    const std::vector<std::pair<std::string, std::string>> keys{{"É", "e"}, {";", "k"}, {"", "k"}, {"9 Q", "q"}};
    for (const auto& [target, key] : keys) {
        d.target = target;
        EXPECT_EQ(speedLadderTargetKey(d), key) << target;
    }
    d.target = "!";
    const auto choice = chooseDrillScreen(d, "a b", {}, true);
    EXPECT_EQ(choice.targetKey, "k");
    EXPECT_EQ(choice.words, (Strings{"a", "b"}));
    EXPECT_DOUBLE_EQ(choice.referenceWPM, 60);
    EXPECT_DOUBLE_EQ(choice.startingWPM(), 36);
}

}  // namespace
}  // namespace tarnwick
