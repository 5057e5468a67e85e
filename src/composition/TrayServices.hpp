#pragma once

#include <memory>

#include "shared/Signal.hpp"

namespace tarnwick {

class DatabaseManager;
class DesktopCaptureServices;
class MainWindowHost;
class MenuBarPresence;
class MenuBarWPMProvider;
class Preferences;
class SystemAppearance;
class UpdaterController;

// The tray item: today's WPM provider, the desktop's appearance the item is
// drawn for, and the item with its popup (the figures, the capture badge and
// switch, the update row, the window's and quit's rows). The provider starts,
// and the item appears, once the database is open (`start`); the window's
// taskbar entry follows the item and "showInDock" from `build` on. Empty
// until `build`. Main thread.
class TrayServices {
public:
    struct Parts {
        std::shared_ptr<DatabaseManager> database;
        DesktopCaptureServices* capture = nullptr;  // built already
        UpdaterController* updaterController = nullptr;
        MainWindowHost* window = nullptr;
        Preferences* preferences = nullptr;
    };

    TrayServices();
    ~TrayServices();
    TrayServices(const TrayServices&) = delete;
    TrayServices& operator=(const TrayServices&) = delete;

    // Built once capture (the layout, its state) and the overview store are;
    // every part outlives the tray.
    void build(Parts parts);
    // The start-up chain's step once the database is open.
    void start();
    // When the shutdown handler starts, after the overview store: the provider stops.
    void stopProvider();
    // At quit, first of all: the item's going no longer reaches the window,
    // then the item, the appearance and the provider go.
    void close();

private:
    void buildItem(const Parts& parts);

    bool exiting_ = false;
    std::unique_ptr<MenuBarWPMProvider> wpmProvider_;
    std::unique_ptr<SystemAppearance> systemAppearance_;
    std::unique_ptr<MenuBarPresence> menuBar_;
    ScopedConnection dockWatch_;
};

}  // namespace tarnwick
