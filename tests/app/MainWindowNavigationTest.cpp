#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "app/SidebarTab.hpp"

namespace tarnwick {
namespace {

// Records every notification of a navigation state, in order.
struct NavigationLog {
    std::vector<std::string> events;
    ScopedConnection tab, phase, generation, share;

    explicit NavigationLog(MainWindowNavigationState& state) {
        tab = state.selectedTabChanged.connect([this](SidebarTab t) { events.push_back("tab:" + std::string(rawValue(t))); });
        phase = state.trainingPhaseChanged.connect([this] { events.push_back("phase"); });
        generation = state.trainingPhaseGenerationChanged.connect(
            [this](std::uint64_t g) { events.push_back("generation:" + std::to_string(g)); });
        share = state.isShareModeChanged.connect([this](bool on) { events.push_back(on ? "share:on" : "share:off"); });
    }
};

DrillPhase someDrill() { return DrillPhase{DrillDiagnosis{}, std::nullopt, DrillLaunchContext{}}; }

TEST(SidebarTabTest, TableOfTabs) {
    struct Row {
        SidebarTab tab;
        const char* raw;
        const char* title;
        const char* digit;
        SidebarGroup group;
    };
    const Row rows[] = {
        {SidebarTab::overview, "overview", "Dashboard", "1", SidebarGroup::top},
        {SidebarTab::insights, "insights", "Insights", "2", SidebarGroup::top},
        {SidebarTab::keyboard, "keyboard", "Keyboard", "3", SidebarGroup::top},
        {SidebarTab::words, "words", "Words", "4", SidebarGroup::top},
        {SidebarTab::trends, "trends", "Trends", "5", SidebarGroup::top},
        {SidebarTab::training, "training", "Training", "6", SidebarGroup::top},
        {SidebarTab::settings, "settings", "Settings", "7", SidebarGroup::bottom},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allSidebarTabs[i], row.tab);
        EXPECT_EQ(rawValue(row.tab), row.raw);
        EXPECT_EQ(title(row.tab), row.title);
        EXPECT_EQ(shortcutDigit(row.tab), row.digit);
        EXPECT_EQ(group(row.tab), row.group);
        EXPECT_EQ(sidebarTabFromRawValue(row.raw), row.tab);
        EXPECT_EQ(sidebarTabForShortcutDigit(row.digit), row.tab);
    }
    for (const char* text : {"Overview", "dashboard", "", "settings "}) EXPECT_EQ(sidebarTabFromRawValue(text), std::nullopt) << text;
    for (const char* text : {"0", "8", "a", "11", ""}) EXPECT_EQ(sidebarTabForShortcutDigit(text), std::nullopt) << text;
}

TEST(MainWindowNavigationStateTest, TabAndShareModeNotifyOnlyOnChange) {
    MainWindowNavigationState state;
    NavigationLog log(state);
    state.setSelectedTab(SidebarTab::overview);
    state.setShareMode(false);
    state.setSelectedTab(SidebarTab::words);
    state.setSelectedTab(SidebarTab::words);
    state.setShareMode(true);
    state.setShareMode(true);
    EXPECT_EQ(log.events, (std::vector<std::string>{"tab:words", "share:on"}));
}

TEST(MainWindowNavigationStateTest, EveryPhaseAssignmentNotifiesAndAdvancesTheGenerationWrappingToZero) {
    MainWindowNavigationState state;
    NavigationLog log(state);
    state.setTrainingPhase(std::nullopt);  // none over none still counts
    state.setTrainingPhaseGenerationForTesting(std::numeric_limits<std::uint64_t>::max());
    state.setTrainingPhase(someDrill());
    EXPECT_EQ(log.events, (std::vector<std::string>{"phase", "generation:1", "phase", "generation:0"}));
    EXPECT_EQ(state.trainingPhaseKind(), TrainingPhaseKind::drill);
}

TEST(MainWindowNavigationStateTest, SurfaceFollowsRouteThenPhaseThenTabAndShareMode) {
    using Kind = MainWindowSurface::Kind;
    MainWindowNavigationState state;
    state.setSelectedTab(SidebarTab::trends);
    state.setShareMode(true);
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::dashboard, state), MainWindowSurface::dashboard(SidebarTab::trends, true));

    state.setTrainingPhase(someDrill());
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::dashboard, state), MainWindowSurface::of(Kind::drill));
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::onboarding, state), MainWindowSurface::of(Kind::onboarding));
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::recovery, state), MainWindowSurface::of(Kind::recovery));
    state.setTrainingPhase(ResultsPhase{});
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::dashboard, state), MainWindowSurface::of(Kind::results));

    state.setTrainingPhase(std::nullopt);  // what was kept meanwhile comes back
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::dashboard, state), MainWindowSurface::dashboard(SidebarTab::trends, true));

    EXPECT_NE(MainWindowSurface::dashboard(SidebarTab::overview, true), MainWindowSurface::dashboard(SidebarTab::overview, false));
    EXPECT_FALSE(MainWindowSurface::dashboard(SidebarTab::overview, true).showsSidebar());
    EXPECT_TRUE(MainWindowSurface::dashboard(SidebarTab::overview, false).showsSidebar());
}

TEST(MainWindowNavigationStateTest, ResetAtHomeNotifiesOnlyThePhaseAndAdvancesBothGenerations) {
    MainWindowNavigationState state;
    DashboardToolbarCoordinator toolbar;
    NavigationLog log(state);
    state.resetToDashboardHome(toolbar);
    EXPECT_EQ(log.events, (std::vector<std::string>{"phase", "generation:1"}));
    EXPECT_EQ(toolbar.generation(), 1u);

    state.setSelectedTab(SidebarTab::keyboard);
    state.setShareMode(true);
    state.setTrainingPhase(someDrill());
    log.events.clear();
    state.resetToDashboardHome(toolbar);
    EXPECT_EQ(log.events, (std::vector<std::string>{"tab:overview", "phase", "generation:3", "share:off"}));
    EXPECT_EQ(surfaceFor(MainWindowAppRoute::dashboard, state), MainWindowSurface::dashboard(SidebarTab::overview, false));
}

TEST(MainWindowNavigationStateTest, LeavingTheDashboardRouteResetsEnteringItDoesNot) {
    MainWindowNavigationState state;
    DashboardToolbarCoordinator toolbar;
    MainWindowRouteTracker tracker;
    struct Step {
        MainWindowAppRoute route;
        std::uint64_t toolbarGenerationAfter;
    };
    // First shown on onboarding: reset; into the dashboard: none; out to
    // recovery: reset; same route again: nothing.
    const Step steps[] = {{MainWindowAppRoute::onboarding, 1}, {MainWindowAppRoute::dashboard, 1},
                          {MainWindowAppRoute::recovery, 2},   {MainWindowAppRoute::recovery, 2},
                          {MainWindowAppRoute::dashboard, 2}};
    for (const Step& step : steps) {
        state.setSelectedTab(SidebarTab::words);
        tracker.routeChanged(step.route, state, toolbar);
        EXPECT_EQ(toolbar.generation(), step.toolbarGenerationAfter);
    }
    tracker.routeChanged(MainWindowAppRoute::onboarding, state, toolbar);
    EXPECT_EQ(state.selectedTab(), SidebarTab::overview);  // the dashboard reappears on the overview

    MainWindowRouteTracker firstOnDashboard;
    MainWindowNavigationState kept;
    kept.setSelectedTab(SidebarTab::training);
    firstOnDashboard.routeChanged(MainWindowAppRoute::dashboard, kept, toolbar);
    EXPECT_EQ(kept.selectedTab(), SidebarTab::training);
}

TEST(DashboardToolbarCoordinatorTest, TokensMatchOnlyTheirRegistrationAndGeneration) {
    DashboardToolbarCoordinator toolbar;
    int notified = 0;
    auto connection = toolbar.registrationChanged.connect([&] { ++notified; });

    const auto trendsToken = toolbar.registerContext(SidebarTab::trends, TrendsToolbarContext{});
    const auto overviewToken = toolbar.registerContext(SidebarTab::overview, OverviewToolbarContext{});
    toolbar.unregister(trendsToken);  // lost its registration to the overview: changes nothing
    EXPECT_TRUE(std::holds_alternative<OverviewToolbarContext>(toolbar.context(SidebarTab::overview)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(toolbar.context(SidebarTab::trends)));
    toolbar.unregister(overviewToken);
    EXPECT_FALSE(toolbar.hasRegistration());
    EXPECT_EQ(notified, 3);

    toolbar.registerContext(SidebarTab::trends, TrendsToolbarContext{});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(toolbar.context(SidebarTab::overview)));

    // A token from before reset() matches nothing after it, even with the same id.
    const auto before = toolbar.registerContext(SidebarTab::overview, OverviewToolbarContext{});
    toolbar.reset();
    toolbar.reset();  // notifies though already empty
    EXPECT_EQ(notified, 7);
    const auto after = toolbar.registerContext(SidebarTab::overview, OverviewToolbarContext{});
    EXPECT_NE((DashboardToolbarCoordinator::RegistrationToken{before.id, before.generation}),
              (DashboardToolbarCoordinator::RegistrationToken{before.id, after.generation}));
    toolbar.unregister(DashboardToolbarCoordinator::RegistrationToken{after.id, before.generation});
    EXPECT_TRUE(toolbar.hasRegistration());

    toolbar.setGenerationForTesting(std::numeric_limits<std::uint64_t>::max());
    toolbar.reset();
    EXPECT_EQ(toolbar.generation(), 0u);
}

}  // namespace
}  // namespace tarnwick
