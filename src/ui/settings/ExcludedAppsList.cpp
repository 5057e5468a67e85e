#include "ui/settings/ExcludedAppsList.hpp"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/TaskPool.hpp"
#include "ui/settings/SettingsBackground.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

using namespace settingsStyle;

ExcludedAppsList::ExcludedAppsList(DatabaseManager* database,
                                   std::function<std::vector<ApplicationChoice>()> installedApplications,
                                   QWidget* parent)
    : CollapsibleList(QStringLiteral("Excluded Apps"), QStringLiteral("apps"), "app.dashed", parent),
      database_(database),
      installedApplications_(std::move(installedApplications)) {
    auto* add = pillButton(QStringLiteral("Add App..."), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    connect(add, &QPushButton::clicked, this, [this] { chooseApplication(); });
    setEntry(add);
}

void ExcludedAppsList::reload(bool expand) {
    if (!database_) return;
    runInBackground(this, [database = database_, expand, this]() -> std::function<void()> {
        try {
            auto apps = database->requireReader()->read(&DatabaseManager::fetchExcludedApps);
            return [this, apps = std::move(apps), expand]() mutable { showApps(std::move(apps), expand); };
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToLoadExcludedApps, {}, error);
            return {};
        }
    });
}

void ExcludedAppsList::showApps(std::vector<ExcludedApp> apps, bool expand) {
    std::vector<QWidget*> rows;
    for (const auto& app : apps) {
        const QString name = qtext(app.appName.value_or(app.appBundleId));
        const QString detail = app.appName && *app.appName != app.appBundleId ? qtext(app.appBundleId) : QString();
        rows.push_back(makeRow("app.dashed", name, detail, QStringLiteral("Remove %1").arg(name),
                               [this, id = app.appBundleId] { remove(id); }));
    }
    showRows(std::move(rows), expand);
}

void ExcludedAppsList::chooseApplication() {
    auto* chooser = new ApplicationChooser(window());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    if (installedApplications_) {
        QPointer<ApplicationChooser> target(chooser);
        TaskPool::shared().submit(TaskPriority::userInitiated, [list = installedApplications_, target] {
            auto applications = list();
            QMetaObject::invokeMethod(
                qApp, [target, applications = std::move(applications)] {
                    if (target) target->setApplications(applications);
                },
                Qt::QueuedConnection);
        });
    }
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        if (auto choice = chooser->choice()) exclude(std::move(*choice));
    });
    chooser->open();
}

void ExcludedAppsList::exclude(ApplicationChoice choice) {
    if (choice.applicationId.empty()) return;
    writeInBackground(
        this, database_,
        [choice = std::move(choice)](Connection& db) {
            DatabaseManager::addExcludedApp(db, choice.applicationId, choice.name);
        },
        AppLog::EventID::settingsTabFailedToAddExcludedApp,
        [this] {
            reload(true);
            NotificationCenter::standard().post(Notifications::excludedAppsDidChange);
        });
}

void ExcludedAppsList::remove(const std::string& applicationId) {
    writeInBackground(
        this, database_, [applicationId](Connection& db) { DatabaseManager::removeExcludedApp(db, applicationId); },
        AppLog::EventID::settingsTabFailedToRemoveExcludedApp, [this] {
            reload();
            NotificationCenter::standard().post(Notifications::excludedAppsDidChange);
        });
}

}  // namespace tarnwick
