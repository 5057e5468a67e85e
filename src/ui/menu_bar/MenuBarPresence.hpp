#pragma once

#include <functional>
#include <memory>

#include "shared/Signal.hpp"
#include "ui/menu_bar/MenuBarController.hpp"

namespace tarnwick {

class Preferences;

// The tray item as the user's settings want it: created once the database is
// open when "showInMenuBar" is on, removed when it is switched off and made
// anew when it is switched on again; "menuBarAppearanceMode" sets its popup's
// scheme. Main thread only.
class MenuBarPresence {
public:
    static constexpr const char* kShowInMenuBarKey = "showInMenuBar";
    static constexpr const char* kAppearanceModeKey = "menuBarAppearanceMode";

    // `controller` is what every item is built with; `preferences` must outlive this.
    MenuBarPresence(MenuBarController::Dependencies controller, Preferences& preferences);
    ~MenuBarPresence();
    MenuBarPresence(const MenuBarPresence&) = delete;
    MenuBarPresence& operator=(const MenuBarPresence&) = delete;

    // The start-up step: creates the item when the setting is on, and from
    // now on follows the settings.
    void start();
    MenuBarController* controller() const { return controller_.get(); }

private:
    void showInMenuBarChanged();
    void appearanceModeChanged();
    void createController();

    MenuBarController::Dependencies dependencies_;
    Preferences& preferences_;
    std::unique_ptr<MenuBarController> controller_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ScopedConnection showObservation_;
    ScopedConnection modeObservation_;
};

}  // namespace tarnwick
