#include "ui/update/UpdateCommands.hpp"

#include <QAction>

#include "ui/update/UpdateWindow.hpp"
#include "update/UpdaterController.hpp"

namespace tarnwick {

UpdateCommands::UpdateCommands(UpdaterController& controller, QString runningVersion, QObject* parent)
    : QObject(parent), controller_(controller), runningVersion_(std::move(runningVersion)) {
    controller_.setUpdateWindowPresenter([this] { showUpdateWindow(); });
    canCheckConnection_ = controller_.canCheckForUpdatesChanged.connect([this](const bool& canCheck) {
        if (action_) action_->setEnabled(canCheck);
    });
    availableConnection_ = controller_.availableUpdateChanged.connect(
        [this](const std::optional<UpdaterController::AvailableUpdate>&) { refreshWindow(); });
}

UpdateCommands::~UpdateCommands() {
    controller_.setUpdateWindowPresenter({});
    delete window_;
}

void UpdateCommands::bindCheckForUpdatesAction(QAction* action) {
    if (action_) action_->disconnect(this);
    action_ = action;
    if (!action_) return;
    action_->setEnabled(controller_.canCheckForUpdates());
    connect(action_, &QAction::triggered, this, [this] { controller_.checkForUpdates(); });
}

void UpdateCommands::showUpdateWindow() {
    if (!window_) window_ = new UpdateWindow;
    refreshWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void UpdateCommands::refreshWindow() {
    if (!window_) return;
    const auto& update = controller_.availableUpdate();
    window_->setVersions(update ? QString::fromStdString(update->displayVersion) : QString(), runningVersion_);
}

}  // namespace tarnwick
