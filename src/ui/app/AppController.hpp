#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/DrillFlow.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class AppDelegate;
class MainWindow;
class TarnwickApp;

// Connects the application to its window and to Qt: shows what the route
// asks for, and sends every quit path (the Quit action, closing the window,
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
    };

    AppController(TarnwickApp& app, AppDelegate& delegate, MainWindow& window, Drills drills = {},
                  QObject* parent = nullptr);
    ~AppController() override;

    // Where the user is inside the dashboard route, and the drills launched there.
    MainWindowNavigationState& navigation() { return navigation_; }
    DrillFlow& drillFlow() { return *drillFlow_; }

    // The one entry point of every quit request.
    void requestQuit();
    // Whether a status item keeps the program reachable without its window.
    void setHasStatusItem(bool present) { hasStatusItem_ = present; }

private:
    void showRoute();
    void windowCloseRequested();

    QWidget* makeDashboardContent();

    TarnwickApp& app_;
    AppDelegate& delegate_;
    MainWindow& window_;
    MainWindowNavigationState navigation_;
    std::unique_ptr<DrillTextSource> instantTexts_;
    std::function<bool()> allowDrillCorrections_;
    std::unique_ptr<DrillFlow> drillFlow_;
    ScopedConnection stateConnection_;
    int shownRoute_ = -1;
    bool hasStatusItem_ = false;
};

}  // namespace tarnwick
