#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QShortcut>
#include <QTest>

#include "tests/ui/support/Screenshots.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "app/DrillFlow.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/drill/TrainingPhaseViews.hpp"
#include "ui/drill/SpeedLadderDrillView.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/results/TrainingResultsView.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

template <typename Predicate>
bool processEventsUntilShown(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The window under the dashboard route with the drill flow presenting its
// phases on the content view's drill surface; the capture switch and the
// credits are recorded.
class DrillPresentationTest : public ::testing::Test {
protected:
    DrillPresentationTest() {
        setMotionReducedForTesting(true);
        DrillFlow::Services services;
        services.currentInputSourceId = [] { return std::string("com.apple.keylayout.US"); };
        services.setCaptureSuppression = [this](bool on) { suppressed = on; };
        services.texts = &texts;
        services.recordCredit = [this](const std::string& key, const std::string&, CreditType) {
            credits.push_back(key);
        };
        services.loadDrillSessionWords = [this](std::int64_t stamp, auto done) {
            askedWordsAt.push_back(stamp);
            done(std::vector<DrillWordAttempt>{{"sxe", "see"}});  // one E of two slipped
        };
        services.loadRecentSessions = [this](const std::string&, int, auto done) {
            pendingHistory.push_back(std::move(done));
        };
        flow = std::make_unique<DrillFlow>(navigation, std::move(services));

        provideShortcutHintState(&window, *hints);
        window.showStatusChips(chips);
        window.setToolbarCoordinator(toolbar);
        ContentView::Dependencies deps;
        deps.navigation = &navigation;
        deps.toolbarCoordinator = &toolbar;
        deps.isStartupReady = [](std::function<void(bool)> answer) { answer(false); };
        content = new ContentView(std::move(deps));
        content->setDrillPresenter([this](const TrainingPhase& phase, std::uint64_t generation) {
            return makeTrainingPhaseView(*flow, phase, generation, [] { return true; }, nullptr);
        });
        window.setContent(content);
        phase = navigation.trainingPhaseGenerationChanged.connect([this](std::uint64_t) { follow(); });
        follow();
        window.show();
        QApplication::processEvents();
    }
    ~DrillPresentationTest() override {
        window.setContent(new QWidget);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setMotionReducedForTesting(std::nullopt);
    }

    void follow() { window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation)); }
    template <typename View>
    View* shown() const {
        return qobject_cast<View*>(content->drillWidget());
    }
    static DrillDiagnosis keyFocus(std::string target) {
        DrillDiagnosis d;
        d.drillType = DrillType::keyFocus;
        d.target = std::move(target);
        d.baselineAccuracy = 80;
        return d;
    }

    MainWindowNavigationState navigation;
    InstantDrillTextSource texts;
    bool suppressed = false;
    std::vector<std::string> credits;
    // History reads not yet answered, as a slow database leaves them.
    std::vector<std::function<void(std::optional<std::vector<DrillSession>>)>> pendingHistory;
    std::vector<std::int64_t> askedWordsAt;
    std::unique_ptr<DrillFlow> flow;
    StatusChipCenter chips;
    DashboardToolbarCoordinator toolbar;
    std::shared_ptr<ShortcutHintState> hints = ShortcutHintState::create();
    MainWindow window;
    ContentView* content = nullptr;
    ScopedConnection phase;
};

TEST_F(DrillPresentationTest, ADrillReplacesTheDashboardAndReturnsToItThroughItsResults) {
    flow->startDrill(keyFocus("e"), std::string("see the tree"));
    TrainingDrillView* screen = shown<TrainingDrillView>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(window.contentArea().size(), QSize(800, 500));
    EXPECT_TRUE(suppressed);
    ASSERT_TRUE(processEventsUntilShown([&] { return screen->hasFocus(); }));
    QTest::keyClicks(screen, QStringLiteral("see thx"));
    test::saveScreenshot(window.grab().toImage(), QStringLiteral("main-window-drill-typing"));

    QTest::keyClicks(screen, QStringLiteral("e tree"));  // corrections on: the missed letter is retyped
    ASSERT_TRUE(processEventsUntilShown([&] { return shown<TrainingResultsView>() != nullptr; }));
    const auto& results = std::get<ResultsPhase>(*navigation.trainingPhase());
    EXPECT_EQ(results.result.completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results.result.errors, 1);
    EXPECT_EQ(results.result.wordsCompleted, 3);
    EXPECT_EQ(credits, (std::vector<std::string>{"com.apple.keylayout.US:keyFocus:e"}));
    EXPECT_EQ(shown<TrainingResultsView>()->mainButton()->content().title, QStringLiteral("Back"));
    test::saveScreenshot(window.grab().toImage(), QStringLiteral("main-window-drill-results"));

    QTest::mouseClick(shown<TrainingResultsView>()->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntilShown([&] { return !navigation.trainingPhase(); }));
    EXPECT_EQ(content->drillWidget(), nullptr);
    EXPECT_FALSE(suppressed);
}

TEST_F(DrillPresentationTest, TheResultsComparePreviousSessionsOnlyWhileOnScreen) {
    const auto finishDrill = [&] {
        flow->startDrill(keyFocus("e"), std::string("see"));
        QTest::keyClicks(shown<TrainingDrillView>(), QStringLiteral("see"));
        return processEventsUntilShown([&] { return shown<TrainingResultsView>() != nullptr; });
    };
    ASSERT_TRUE(finishDrill());
    ASSERT_EQ(pendingHistory.size(), 1u);
    const DrillResult result = std::get<ResultsPhase>(*navigation.trainingPhase()).result;
    DrillSession own;
    own.targets = "e";
    own.accuracyPct = result.accuracy;
    own.wpm = result.wpm;
    DrillSession earlier = own;
    earlier.accuracyPct = result.accuracy - 5.5;
    earlier.wpm = result.wpm + 3;
    earlier.timestamp = 1700;
    // The drill's own row alone: no comparison.
    pendingHistory[0](std::vector<DrillSession>{own});
    EXPECT_FALSE(shown<TrainingResultsView>()->lastSession());
    pendingHistory[0](std::vector<DrillSession>{own, earlier});
    ASSERT_TRUE(shown<TrainingResultsView>()->lastSession());
    // The hero is the E key's own figure: it is compared with the E key in the
    // last session's stored words (2 of 3 keys aimed at E right), never with
    // the drills' overall accuracy.
    EXPECT_EQ(askedWordsAt, (std::vector<std::int64_t>{1700}));
    EXPECT_TRUE(shown<TrainingResultsView>()->accessibleDescription().contains(QStringLiteral("up 33 from last drill")))
        << shown<TrainingResultsView>()->accessibleDescription().toStdString();

    // A screen closed before its read answers gets nothing.
    shown<TrainingResultsView>()->mainButton()->click();  // Back
    ASSERT_TRUE(processEventsUntilShown([&] { return !navigation.trainingPhase(); }));
    ASSERT_TRUE(finishDrill());
    shown<TrainingResultsView>()->mainButton()->click();
    ASSERT_TRUE(processEventsUntilShown([&] { return !navigation.trainingPhase(); }));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(pendingHistory.size(), 2u);
    pendingHistory[1](std::vector<DrillSession>{own, earlier});
}

TEST_F(DrillPresentationTest, EscapeBeforeTypingLeavesAndRetryStartsAFreshScreen) {
    flow->startDrill(keyFocus("a"), std::string("aa"));
    ASSERT_NE(shown<TrainingDrillView>(), nullptr);
    QTest::keyClick(shown<TrainingDrillView>(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntilShown([&] { return !navigation.trainingPhase(); }));
    EXPECT_TRUE(credits.empty());
    EXPECT_FALSE(suppressed);

    flow->startPlanDrills({keyFocus("a"), keyFocus("b")});
    QTest::keyClicks(shown<TrainingDrillView>(), QStringLiteral("x"));
    QTest::keyClick(shown<TrainingDrillView>(), Qt::Key_Escape);  // with typing: a manual exit result
    ASSERT_TRUE(processEventsUntilShown([&] { return shown<TrainingResultsView>() != nullptr; }));
    EXPECT_TRUE(shown<TrainingResultsView>()->hasNextShortcut());
    QTest::mouseClick(shown<TrainingResultsView>()->tryAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntilShown([&] { return shown<TrainingDrillView>() != nullptr; }));
    EXPECT_EQ(shown<TrainingDrillView>()->engine().currentIndex(), 0);
    EXPECT_EQ(flow->planQueue().size(), 1u);
    EXPECT_TRUE(suppressed);
}


TEST_F(DrillPresentationTest, TheRunningDrillTakesEveryKeyAndComposedCharacters) {
    int shortcutFired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_K), &window);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });

    flow->startDrill(keyFocus("é"), std::string("ké é"));
    TrainingDrillView* screen = shown<TrainingDrillView>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(processEventsUntilShown([&] { return screen->hasFocus(); }));
    QTest::keyClick(&window, Qt::Key_K, Qt::NoModifier);  // through the window: shortcuts get their chance
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(screen->engine().currentIndex(), 1);

    // A dead key and a letter arrive as one committed character.
    QInputMethodEvent compose;
    compose.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(screen, &compose);
    ASSERT_EQ(screen->engine().keystrokeLog().size(), 2u);
    EXPECT_EQ(screen->engine().keystrokeLog()[1].typedCharacter, "é");
    EXPECT_TRUE(screen->engine().keystrokeLog()[1].correct);

    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntilShown([&] { return shown<TrainingResultsView>() != nullptr; }));
    EXPECT_EQ(std::get<ResultsPhase>(*navigation.trainingPhase()).result.completionReason,
              DrillCompletionReason::manualExit);
    QTest::keyClick(&window, Qt::Key_K, Qt::NoModifier);
    EXPECT_EQ(shortcutFired, 1) << "keys are the window's again once the drill ended";
}


TEST_F(DrillPresentationTest, ASpeedLadderRunsOnItsOwnScreenAndEndsWithItsResult) {
    DrillDiagnosis diagnosis = keyFocus("e");
    diagnosis.drillType = DrillType::speedLadder;
    diagnosis.exerciseFormat = DrillFormat::speedLadder;
    flow->startDrill(diagnosis, std::string("the tree"));
    auto* ladder = qobject_cast<SpeedLadderDrillView*>(content->drillWidget());
    ASSERT_NE(ladder, nullptr);
    ASSERT_TRUE(processEventsUntilShown([&] { return ladder->hasFocus(); }));
    QTest::keyClicks(ladder, QStringLiteral("the "));
    EXPECT_EQ(ladder->engine().completedWordIndices().size(), 1u);
    test::saveScreenshot(window.grab().toImage(), QStringLiteral("main-window-speed-ladder"));
    QTest::keyClick(ladder, Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntilShown([&] { return shown<TrainingResultsView>() != nullptr; }));
    const auto& result = std::get<ResultsPhase>(*navigation.trainingPhase()).result;
    EXPECT_EQ(result.completionReason, DrillCompletionReason::manualExit);
    EXPECT_EQ(result.exerciseFormat, DrillFormat::speedLadder);
    EXPECT_EQ(result.wordsCompleted, 1);
}

}  // namespace
}  // namespace tarnwick
