#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "shared/Signal.hpp"
#include "ui/update/UpdateWindow.hpp"

class QAction;

namespace tarnwick {

class UpdaterController;

// Binds the update controller to its views: "Check for Updates..." is enabled
// while a check may start and starts the manual check; the controller's
// update-window requests (the "UPDATE" chip, the tray) open `UpdateWindow`
// with the available version, and so does the end of a check the user started,
// with its outcome. The controller must outlive this object.
class UpdateCommands final : public QObject {
    Q_OBJECT
public:
    UpdateCommands(UpdaterController& controller, QString runningVersion, QObject* parent = nullptr);
    ~UpdateCommands() override;

    // Drives `action` (may be called again for another window's action).
    void bindCheckForUpdatesAction(QAction* action);
    // Shows and raises the update window, made on first use.
    void showUpdateWindow();
    UpdateWindow* updateWindow() const { return window_; }

private:
    void refreshWindow();
    void presentWindow();

    UpdaterController& controller_;
    QString runningVersion_;
    QPointer<QAction> action_;
    QPointer<UpdateWindow> window_;
    ScopedConnection canCheckConnection_;
    ScopedConnection availableConnection_;
    ScopedConnection userCheckConnection_;
};

}  // namespace tarnwick
