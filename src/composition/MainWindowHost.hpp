#pragma once

#include <memory>

namespace tarnwick {

class AppController;
class AppDelegate;
class MainWindow;
class Preferences;
class ShortcutHintState;
class TarnwickApp;
class TaskbarPresence;
class UpdateCommands;
class WindowContent;

// The main window and its controller, built together on first use: once
// capture runs, or sooner when start-up has something to say, since building
// them (styles, fonts, menus) would otherwise hold the main thread that
// capture's start needs. It also keeps the run's one Ctrl flag, from which
// the views inside the window show their key badges, and the taskbar entry:
// "showInDock" off keeps the window off the taskbar, but only while the tray
// item can bring it back. Main thread.
class MainWindowHost {
public:
    // What the window and its controller are built with; each is read when
    // they are built, and outlives them.
    struct Parts {
        TarnwickApp* app = nullptr;
        AppDelegate* delegate = nullptr;
        UpdateCommands* updateCommands = nullptr;  // bound to the window's "Check for Updates"
        WindowContent* content = nullptr;          // the drills, the dashboard's tabs, the onboarding
    };

    // `preferences` ("showInDock") outlives the host.
    explicit MainWindowHost(Preferences& preferences);
    ~MainWindowHost();
    MainWindowHost(const MainWindowHost&) = delete;
    MainWindowHost& operator=(const MainWindowHost&) = delete;

    // Given once, before the window is first used.
    void setParts(Parts parts);

    // The window, built (hidden) with its controller on first use.
    MainWindow& window();
    // The controller, null until the window is built and after `releaseController`.
    AppController* builtController() const { return controller_.get(); }
    // Shows the window, the first time only. The desktop's reduced-motion
    // setting is read here (it loads its settings backend), and the window's
    // first frame is painted ahead.
    void show();
    // The tray's "Open": shows the window and brings it to the front.
    void present();
    // A second launch's request: the window comes back from wherever it is.
    void activate();
    // Every quit: a quit before the window exists builds it (hidden) for its controller.
    void requestQuit();

    // Whether a tray shows the item now.
    void setStatusItemShown(bool shown);
    // The taskbar entry follows "showInDock" and the tray item.
    void syncTaskbar();

    // Capture's start was asked for: the window then shows once capture
    // runs, not when the start-up chain ends.
    void noteCaptureStartRequested() { captureStartRequested_ = true; }
    bool captureStartRequested() const { return captureStartRequested_; }

    // At quit, after the tray: the controller goes, the window stays till the end.
    void releaseController();

private:
    void build();

    Preferences& preferences_;
    Parts parts_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<AppController> controller_;
    TaskbarPresence* taskbar_ = nullptr;  // owned by the window
    bool shown_ = false;
    bool captureStartRequested_ = false;
    bool statusItemShown_ = false;
    const std::shared_ptr<ShortcutHintState> shortcutHints_;
};

}  // namespace tarnwick
