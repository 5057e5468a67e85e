#include "ui/settings/SettingsBackground.hpp"

#include <QApplication>
#include <QPointer>

#include <exception>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

void runInBackground(QObject* owner, std::function<std::function<void()>()> work) {
    QPointer<QObject> self(owner);
    TaskPool::shared().submit(TaskPriority::userInitiated, [work = std::move(work), self] {
        std::function<void()> then;
        try {
            then = work();
        } catch (...) {
            // The task's end: what `work` did not handle is logged and nothing reports back.
            logCaughtError("settings_background.work");
        }
        QMetaObject::invokeMethod(
            qApp, [self, then = std::move(then)] {
                if (self && then) then();
            },
            Qt::QueuedConnection);
    });
}

void writeInBackground(QObject* owner, DatabaseManager* database, std::function<void(Connection&)> edit,
                       AppLogEventID failure, std::function<void()> then) {
    if (!database) return;
    runInBackground(owner, [database, edit = std::move(edit), failure,
                            then = std::move(then)]() -> std::function<void()> {
        try {
            database->requireWriter()->write(edit);
        } catch (const std::exception& error) {
            AppLog::error(failure, {}, error);
            return {};
        }
        return then;
    });
}

}  // namespace tarnwick
