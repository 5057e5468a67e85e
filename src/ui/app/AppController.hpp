#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/DrillFlow.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "shared/Signal.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/onboarding/OnboardingView.hpp"

namespace tarnwick {

class AppDelegate;
class MainWindow;
class TarnwickApp;

// Connects the application to its window and to Qt: shows what the route
// asks for (the dashboard's content view under the dashboard route, with the
// one navigation state and toolbar coordinator of the run), resets the
// navigation when the dashboard route is left, and sends every quit path (the Quit action, closing the window,
// SIGTERM, the end of the desktop session) through the application delegate,
// so the shutdown handler runs before the event loop ends.
class AppController final : public QObject {
    Q_OBJECT
public:
    // What the drills of the dashboard route run with: the flow's services
    // (a missing text source means the instant one) and the user setting
    // "allowDrillCorrections".
    struct Drills {
        DrillFlow::Services services;
        std::function<bool()> allowDrillCorrections;
        // Keeps `services.texts` alive for the controller's life, when given.
        std::shared_ptr<DrillTextSource> textSource;
    };

    // `content` is what the dashboard is built with (stores, tab views, drill
    // hooks; the controller fills in navigation, toolbar coordinator, toast
    // centre and shortcut hints), given here so that a launch straight onto
    // the dashboard builds it once.
    AppController(TarnwickApp& app, AppDelegate& delegate, MainWindow& window, Drills drills = {},
                  ContentView::Dependencies content = {}, QObject* parent = nullptr);
    // Takes its navigation and toolbar coordinator back from the window, which may outlive it.
    ~AppController() override;

    // The one entry point of every quit request.
    void requestQuit();
    // Whether a status item keeps the program reachable without its window.
    // Losing it (a tray host that went away) shows a closed window again,
    // since nothing else could bring it back.
    void setHasStatusItem(bool present);
    bool hasStatusItem() const { return hasStatusItem_; }
    // Shows the window and brings it to the front.
    void showMainWindow();

    MainWindowNavigationState& navigation() { return navigation_; }
    DashboardToolbarCoordinator& toolbarCoordinator() { return toolbarCoordinator_; }
    // The drills launched from the dashboard: their route, texts, capture
    // suppression, results and credits.
    DrillFlow& drillFlow() { return *drillFlow_; }
    // The dashboard's content while the dashboard route is shown, else null.
    ContentView* contentView() const { return contentView_; }
    // Called with each content view as it is built (e.g. to give it its drill presenter).
    void setContentViewConfigurer(std::function<void(ContentView&)> configure);

    // What the onboarding route shows: its screens' services, how onboarding
    // completes (the stored setting) and what the grant starts (capture). A
    // missing capture suppression or test save means the drills' one.
    struct Onboarding {
        OnboardingView::Services services;
        std::function<void()> complete;
        std::function<void()> permissionGranted;
    };
    void setOnboarding(Onboarding onboarding);
    // The onboarding while its route is shown, else null.
    OnboardingView* onboardingView() const { return onboardingView_; }

private:
    void showRoute();
    void showDashboard();
    void showOnboarding();
    void updateSurface();
    void windowCloseRequested();

    TarnwickApp& app_;
    AppDelegate& delegate_;
    MainWindow& window_;
    ScopedConnection stateConnection_;
    MainWindowNavigationState navigation_;
    DashboardToolbarCoordinator toolbarCoordinator_;
    MainWindowRouteTracker routeTracker_;
    MainWindowAppRoute route_ = MainWindowAppRoute::onboarding;
    std::shared_ptr<DrillTextSource> texts_;
    std::function<void(bool)> setCaptureSuppression_;
    std::function<void(bool)> setTrainingActive_;
    std::function<bool()> allowDrillCorrections_;
    std::unique_ptr<DrillFlow> drillFlow_;
    ContentView::Dependencies contentDependencies_;
    std::function<void(ContentView&)> configureContentView_;
    QPointer<ContentView> contentView_;
    std::optional<Onboarding> onboarding_;
    QPointer<OnboardingView> onboardingView_;
    ScopedConnection tabConnection_, phaseConnection_, shareConnection_;
    int shownRoute_ = -1;
    bool hasStatusItem_ = false;
};

}  // namespace tarnwick
