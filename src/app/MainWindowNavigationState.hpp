#pragma once

#include <cstdint>
#include <optional>

#include "app/SidebarTab.hpp"
#include "drills/TrainingPhase.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class DashboardToolbarCoordinator;

// The window's top-level choice, made by the application from its own state.
enum class MainWindowAppRoute { onboarding, dashboard, recovery };

// What the window shows: the route and the navigation state in one value.
// The shell and the content switch on it. The drill seam: under the dashboard
// route a training phase turns the surface into `drill` or `results`, and the
// shell then shows the widget its drill presenter supplies for the phase in
// place of the dashboard (see `ContentView::setDrillPresenter`).
struct MainWindowSurface {
    enum class Kind { dashboard, onboarding, drill, results, recovery };
    Kind kind = Kind::dashboard;
    SidebarTab tab = SidebarTab::overview;  // dashboard only
    bool isShareMode = false;               // dashboard only

    static MainWindowSurface dashboard(SidebarTab tab, bool isShareMode) { return {Kind::dashboard, tab, isShareMode}; }
    static MainWindowSurface of(Kind kind) { return {kind, SidebarTab::overview, false}; }

    // The dashboard with its sidebar: share mode hides the sidebar and the
    // toolbar's tab controls.
    bool showsSidebar() const { return kind == Kind::dashboard && !isShareMode; }

    bool operator==(const MainWindowSurface& other) const {
        if (kind != other.kind) return false;
        return kind != Kind::dashboard || (tab == other.tab && isShareMode == other.isShareMode);
    }
};

enum class TrainingPhaseKind { none, drill, results };

// Where the user is inside the dashboard route: the selected tab, the drill or
// results phase that replaces the dashboard, and the overview's share mode.
// Each property has its own signal. `selectedTab` and `isShareMode` notify only
// on a change; every assignment of `trainingPhase` notifies and advances
// `trainingPhaseGeneration` (wrapping to 0), so a view can tell a second
// presentation of the same drill from the first. Main thread only.
class MainWindowNavigationState {
public:
    SidebarTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(SidebarTab tab);

    const std::optional<TrainingPhase>& trainingPhase() const { return trainingPhase_; }
    void setTrainingPhase(std::optional<TrainingPhase> phase);
    std::uint64_t trainingPhaseGeneration() const { return trainingPhaseGeneration_; }

    bool isShareMode() const { return isShareMode_; }
    void setShareMode(bool on);

    TrainingPhaseKind trainingPhaseKind() const;

    // Back to the dashboard's home: the overview, no drill, no share mode, and
    // a fresh toolbar coordinator generation. Run whenever the dashboard route
    // is left.
    void resetToDashboardHome(DashboardToolbarCoordinator& toolbarCoordinator);

    Signal<SidebarTab> selectedTabChanged;
    Signal<> trainingPhaseChanged;
    Signal<std::uint64_t> trainingPhaseGenerationChanged;
    Signal<bool> isShareModeChanged;

    // Tests start the generation anywhere, e.g. near its wrap.
    void setTrainingPhaseGenerationForTesting(std::uint64_t generation) { trainingPhaseGeneration_ = generation; }

private:
    SidebarTab selectedTab_ = SidebarTab::overview;
    std::optional<TrainingPhase> trainingPhase_;
    std::uint64_t trainingPhaseGeneration_ = 0;
    bool isShareMode_ = false;
};

// The surface of `route`: onboarding and recovery as they are; the dashboard
// route gives the drill or results surface while a phase is set, else the
// dashboard with the selected tab and share mode.
MainWindowSurface surfaceFor(MainWindowAppRoute route, const MainWindowNavigationState& navigation);

// Resets the navigation state when the window leaves the dashboard route, and
// when the window is first shown on another route. Entering the dashboard
// resets nothing: it was reset when it was left.
class MainWindowRouteTracker {
public:
    void routeChanged(MainWindowAppRoute route, MainWindowNavigationState& navigation,
                      DashboardToolbarCoordinator& toolbarCoordinator);

private:
    std::optional<MainWindowAppRoute> route_;
};

}  // namespace tarnwick
