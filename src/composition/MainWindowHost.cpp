#include "composition/MainWindowHost.hpp"

#include <QApplication>

#include "composition/WindowContent.hpp"
#include "shared/Preferences.hpp"
#include "ui/app/AppController.hpp"
#include "ui/app/IdleWarmUp.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/menu_bar/TaskbarPresence.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/TarnwickLogo.hpp"
#include "ui/update/UpdateCommands.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

MainWindowHost::MainWindowHost(Preferences& preferences)
    : preferences_(preferences), shortcutHints_(ShortcutHintState::create()) {
    installShortcutHintMonitor(*shortcutHints_);
}

MainWindowHost::~MainWindowHost() = default;

void MainWindowHost::setParts(Parts parts) { parts_ = std::move(parts); }

MainWindow& MainWindowHost::window() {
    if (!window_) build();
    return *window_;
}

void MainWindowHost::build() {
    // The logo is drawn here, not at launch: capture's start comes first.
    QApplication::setWindowIcon(tarnwickAppIcon());
    window_ = std::make_unique<MainWindow>();
    window_->showStatusChips(StatusChipCenter::shared());
    provideShortcutHintState(window_.get(), *shortcutHints_);
    controller_ = std::make_unique<AppController>(*parts_.app, *parts_.delegate, *window_, parts_.content->drills(),
                                                  parts_.content->contentViewDependencies());
    parts_.updateCommands->bindCheckForUpdatesAction(window_->checkForUpdatesAction());
    controller_->setHasStatusItem(statusItemShown_);
    controller_->setOnboarding(parts_.content->onboarding());
    taskbar_ = new TaskbarPresence(*window_);
    syncTaskbar();
}

void MainWindowHost::show() {
    if (shown_) return;
    shown_ = true;
    motionReduced();
    MainWindow& shown = window();
    // Its first frame counts the Overview up: what Qt does once per process
    // (fonts, glyphs, layout, card pieces) is done before it.
    paintAhead(&shown);
    shown.show();
}

void MainWindowHost::present() {
    show();
    window();
    controller_->showMainWindow();
}

void MainWindowHost::activate() {
    show();
    MainWindow& shown = window();
    shown.showNormal();
    shown.raise();
    shown.activateWindow();
}

void MainWindowHost::requestQuit() {
    window();
    controller_->requestQuit();
}

void MainWindowHost::releaseController() { controller_.reset(); }

void MainWindowHost::setStatusItemShown(bool shown) {
    statusItemShown_ = shown;
    syncTaskbar();
    if (controller_) controller_->setHasStatusItem(shown);
}

void MainWindowHost::syncTaskbar() {
    if (taskbar_) taskbar_->setSkipsTaskbar(statusItemShown_ && !preferences_.boolean("showInDock"));
}

}  // namespace tarnwick
