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
    userCheckConnection_ = controller_.userCheckFinished.connect([this](const UpdateErrorPtr& error) {
        if (!window_) window_ = new UpdateWindow;
        if (error) window_->showCheckFailed(QString::fromStdString(error->localizedDescription));
        else if (!controller_.availableUpdate()) window_->showUpToDate(runningVersion_);
        else refreshWindow();
        presentWindow();
    });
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
    presentWindow();
}

void UpdateCommands::presentWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void UpdateCommands::refreshWindow() {
    if (!window_) return;
    const auto& update = controller_.availableUpdate();
    if (update) {
        window_->showAvailable(QString::fromStdString(update->displayVersion), runningVersion_);
    } else if (window_->state() == UpdateWindow::State::available) {
        // The update it showed is no longer known; a check's outcome stays up.
        window_->close();
    }
}

}  // namespace tarnwick
