#include "app/MainWindowNavigationState.hpp"

#include <utility>

#include "app/DashboardToolbarCoordinator.hpp"

namespace tarnwick {

void MainWindowNavigationState::setSelectedTab(SidebarTab tab) {
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    selectedTabChanged.emit(tab);
}

void MainWindowNavigationState::setTrainingPhase(std::optional<TrainingPhase> phase) {
    trainingPhase_ = std::move(phase);
    trainingPhaseChanged.emit();
    ++trainingPhaseGeneration_;  // unsigned: wraps to 0
    trainingPhaseGenerationChanged.emit(trainingPhaseGeneration_);
}

void MainWindowNavigationState::setShareMode(bool on) {
    if (on == isShareMode_) return;
    isShareMode_ = on;
    isShareModeChanged.emit(on);
}

TrainingPhaseKind MainWindowNavigationState::trainingPhaseKind() const {
    if (!trainingPhase_) return TrainingPhaseKind::none;
    return std::holds_alternative<DrillPhase>(*trainingPhase_) ? TrainingPhaseKind::drill : TrainingPhaseKind::results;
}

void MainWindowNavigationState::resetToDashboardHome(DashboardToolbarCoordinator& toolbarCoordinator) {
    setSelectedTab(SidebarTab::overview);
    setTrainingPhase(std::nullopt);
    setShareMode(false);
    toolbarCoordinator.reset();
}

MainWindowSurface surfaceFor(MainWindowAppRoute route, const MainWindowNavigationState& navigation) {
    using Kind = MainWindowSurface::Kind;
    switch (route) {
        case MainWindowAppRoute::onboarding: return MainWindowSurface::of(Kind::onboarding);
        case MainWindowAppRoute::recovery: return MainWindowSurface::of(Kind::recovery);
        case MainWindowAppRoute::dashboard: break;
    }
    switch (navigation.trainingPhaseKind()) {
        case TrainingPhaseKind::drill: return MainWindowSurface::of(Kind::drill);
        case TrainingPhaseKind::results: return MainWindowSurface::of(Kind::results);
        case TrainingPhaseKind::none: break;
    }
    return MainWindowSurface::dashboard(navigation.selectedTab(), navigation.isShareMode());
}

void MainWindowRouteTracker::routeChanged(MainWindowAppRoute route, MainWindowNavigationState& navigation,
                                          DashboardToolbarCoordinator& toolbarCoordinator) {
    const auto previous = std::exchange(route_, route);
    if (previous == route) return;
    const bool firstShownElsewhere = !previous && route != MainWindowAppRoute::dashboard;
    const bool leftDashboard = previous == MainWindowAppRoute::dashboard;
    if (firstShownElsewhere || leftDashboard) navigation.resetToDashboardHome(toolbarCoordinator);
}

}  // namespace tarnwick
