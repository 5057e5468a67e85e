#pragma once

#include <QObject>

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
    AppController(TarnwickApp& app, AppDelegate& delegate, MainWindow& window, QObject* parent = nullptr);

    // The one entry point of every quit request.
    void requestQuit();
    // Whether a status item keeps the program reachable without its window.
    void setHasStatusItem(bool present) { hasStatusItem_ = present; }

private:
    void showRoute();
    void windowCloseRequested();

    TarnwickApp& app_;
    AppDelegate& delegate_;
    MainWindow& window_;
    ScopedConnection stateConnection_;
    int shownRoute_ = -1;
    bool hasStatusItem_ = false;
};

}  // namespace tarnwick
