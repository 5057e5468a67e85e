#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "app/DrillFlow.hpp"
#include "Screenshots.hpp"
#include "ui/dashboard/DrillSurface.hpp"
#include "ui/shared/Buttons.hpp"

using namespace tarnwick;

namespace {

template <typename Predicate>
bool processEventsUntilDrill(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The drill surface over an 800 × 500 content area, driven by a flow whose
// capture switch and saves are recorded.
class DrillSurfaceTest : public ::testing::Test {
protected:
    DrillSurfaceTest() {
        DrillFlow::Services services;
        services.currentInputSourceId = [] { return std::string("com.apple.keylayout.US"); };
        services.setCaptureSuppression = [this](bool on) { suppressed = on; };
        services.texts = &texts;
        services.recordCredit = [this](const std::string& key, const std::string&, CreditType) {
            credits.push_back(key);
        };
        flow = std::make_unique<DrillFlow>(navigation, std::move(services));
        content.resize(800, 500);
        surface = new DrillSurface(*flow, [] { return true; }, &content);
        surface->setGeometry(content.rect());
        content.show();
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
    std::unique_ptr<DrillFlow> flow;
    QWidget content;
    DrillSurface* surface = nullptr;
};

TEST_F(DrillSurfaceTest, ADrillReplacesTheDashboardAndReturnsToItThroughItsResults) {
    EXPECT_FALSE(surface->isVisible());
    flow->startDrill(keyFocus("e"), std::string("see the tree"));
    ASSERT_TRUE(surface->isVisible());
    auto* screen = qobject_cast<DrillScreenView*>(surface->currentView());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->size(), QSize(800, 500));
    EXPECT_EQ(screen->choice().kind, DrillScreenKind::trainingDrill);
    EXPECT_TRUE(suppressed);
    ASSERT_TRUE(processEventsUntilDrill([&] { return screen->hasFocus(); }));
    QTest::keyClicks(screen, QStringLiteral("see thx"));
    test::renderAndSave(content, QStringLiteral("drill_surface_typing"));

    QTest::keyClicks(screen, QStringLiteral(" tree"));
    ASSERT_TRUE(processEventsUntilDrill([&] { return qobject_cast<DrillResultsView*>(surface->currentView()); }));
    const auto& results = std::get<ResultsPhase>(*navigation.trainingPhase());
    EXPECT_EQ(results.result.completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results.result.errors, 1);
    EXPECT_EQ(results.result.wordsCompleted, 3);
    EXPECT_EQ(credits, (std::vector<std::string>{"com.apple.keylayout.US:keyFocus:e"}));
    auto* resultsView = qobject_cast<DrillResultsView*>(surface->currentView());
    EXPECT_EQ(resultsView->nextDrillButton(), nullptr);
    test::renderAndSave(content, QStringLiteral("drill_surface_results"));

    QTest::mouseClick(resultsView->backButton(), Qt::LeftButton);
    EXPECT_FALSE(navigation.trainingPhase());
    EXPECT_FALSE(surface->isVisible());
    EXPECT_FALSE(suppressed);
}

TEST_F(DrillSurfaceTest, EscapeBeforeTypingLeavesWithoutAResultAndRetryStartsAFreshScreen) {
    flow->startDrill(keyFocus("a"), std::string("aa"));
    auto* screen = qobject_cast<DrillScreenView*>(surface->currentView());
    ASSERT_NE(screen, nullptr);
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(navigation.trainingPhase());
    EXPECT_TRUE(credits.empty());

    flow->startPlanDrills({keyFocus("a"), keyFocus("b")});
    screen = qobject_cast<DrillScreenView*>(surface->currentView());
    QTest::keyClicks(screen, QStringLiteral("x"));
    QTest::keyClick(screen, Qt::Key_Escape);  // with typing: a manual exit result
    ASSERT_TRUE(processEventsUntilDrill([&] { return qobject_cast<DrillResultsView*>(surface->currentView()); }));
    auto* resultsView = qobject_cast<DrillResultsView*>(surface->currentView());
    ASSERT_NE(resultsView->nextDrillButton(), nullptr);
    QTest::mouseClick(resultsView->tryAgainButton(), Qt::LeftButton);
    auto* fresh = qobject_cast<DrillScreenView*>(surface->currentView());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->typing().position(), 0u);
    EXPECT_EQ(flow->planQueue().size(), 1u);
    EXPECT_TRUE(suppressed);
}

}  // namespace
