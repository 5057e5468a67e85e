#include "ui/menu_bar/MenuBarPresence.hpp"

#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

MenuBarPresence::MenuBarPresence(MenuBarController::Dependencies controller, Preferences& preferences)
    : dependencies_(std::move(controller)), preferences_(preferences) {}

MenuBarPresence::~MenuBarPresence() {
    *alive_ = false;
    showObservation_ = {};
    modeObservation_ = {};
    controller_.reset();
}

void MenuBarPresence::start() {
    if (started_) return;
    started_ = true;
    // Settings may change on any thread; their effects run on the main thread.
    auto onMain = [alive = std::weak_ptr<bool>(alive_), this](void (MenuBarPresence::*handler)()) {
        return [alive, this, handler] {
            MainThreadExecutor::current().post([alive, this, handler] {
                if (auto live = alive.lock(); live && *live) (this->*handler)();
            });
        };
    };
    showObservation_ = preferences_.observe(kShowInMenuBarKey, onMain(&MenuBarPresence::showInMenuBarChanged));
    modeObservation_ = preferences_.observe(kAppearanceModeKey, onMain(&MenuBarPresence::appearanceModeChanged));
    showInMenuBarChanged();
}

void MenuBarPresence::createController() {
    const auto mode = parseMenuBarAppearanceMode(preferences_.string(kAppearanceModeKey).value_or(""));
    controller_ = std::make_unique<MenuBarController>(dependencies_, mode);
    controller_->setUp();
}

void MenuBarPresence::showInMenuBarChanged() {
    const bool wanted = preferences_.boolean(kShowInMenuBarKey);
    if (wanted && !controller_) {
        createController();
    } else if (!wanted && controller_) {
        controller_->tearDown();
        controller_.reset();
    }
}

void MenuBarPresence::appearanceModeChanged() {
    if (!controller_) return;
    controller_->setAppearanceMode(parseMenuBarAppearanceMode(preferences_.string(kAppearanceModeKey).value_or("")));
}

}  // namespace tarnwick
