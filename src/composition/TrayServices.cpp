#include "composition/TrayServices.hpp"

#include "capture/InputSourceManager.hpp"
#include "composition/MainWindowHost.hpp"
#include "menu_bar/MenuBarWPMProvider.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "ui/app/DesktopCaptureServices.hpp"
#include "ui/menu_bar/MenuBarPresence.hpp"
#include "ui/menu_bar/SystemAppearance.hpp"
#include "ui/shared/FloatingPanel.hpp"

namespace tarnwick {

TrayServices::TrayServices() = default;
TrayServices::~TrayServices() = default;

void TrayServices::build(Parts parts) {
    auto& capture = *parts.capture;
    MenuBarWPMProvider::Dependencies speed;
    speed.db = parts.database;
    speed.layoutIDProvider = [&capture] { return capture.currentInputSourceId(); };
    speed.makeTimer = [] { return std::make_unique<QtOneShotTimer>(); };
    wpmProvider_ = std::make_unique<MenuBarWPMProvider>(std::move(speed));
    systemAppearance_ = std::make_unique<SystemAppearance>();
    buildItem(parts);
    dockWatch_ = parts.preferences->observe("showInDock", [window = parts.window] {
        MainThreadExecutor::current().post([window] { window->syncTaskbar(); });
    });
}

void TrayServices::buildItem(const Parts& parts) {
    auto& capture = *parts.capture;
    auto* const window = parts.window;
    MenuBarController::Dependencies tray;
    auto& popup = tray.view;
    popup.wpmProvider = wpmProvider_.get();
    if (auto* coordinator = capture.coordinator()) MenuBarView::bindCoordinator(popup, *coordinator);
    popup.updaterController = parts.updaterController;
    popup.typingLanguages = capture.typingLanguages();
    popup.inputSources = InputSourceManager::shared().get();
    popup.figures.db = parts.database;
    popup.openMainWindow = [window] { window->present(); };
    popup.quitApplication = [window] { window->requestQuit(); };
    popup.grantAccess = [&capture] { capture.grantCapturePermission(); };
    popup.retryCapture = [&capture] { capture.retryCapture(); };
    tray.systemAppearance = systemAppearance_.get();
    tray.statusItemChanged = [this, window](bool shown) {
        if (exiting_) return;
        window->setStatusItemShown(shown);
    };
    menuBar_ = std::make_unique<MenuBarPresence>(std::move(tray), *parts.preferences);
}

void TrayServices::start() {
    if (wpmProvider_) wpmProvider_->start();
    if (menuBar_) menuBar_->start();
}

void TrayServices::stopProvider() {
    if (wpmProvider_) wpmProvider_->stop();
}

void TrayServices::close() {
    exiting_ = true;
    dockWatch_ = {};
    menuBar_.reset();
    systemAppearance_.reset();
    wpmProvider_.reset();
}

}  // namespace tarnwick
