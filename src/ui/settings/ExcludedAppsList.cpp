#include "ui/settings/ExcludedAppsList.hpp"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/TaskPool.hpp"
#include "ui/settings/SettingsBackground.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/AppIcons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

// The icon stretched to `side` points, its corners rounded by `radius`.
QPixmap roundedIconPixmap(const QIcon& icon, int side, qreal radius, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(continuousRoundedRect(QRectF(0, 0, side, side), radius));
    icon.paint(&painter, QRect(0, 0, side, side));
    return pixmap;
}

}  // namespace

ExcludedAppsList::ExcludedAppsList(DatabaseManager* database,
                                   std::function<std::vector<ApplicationChoice>()> installedApplications,
                                   std::function<QIcon(const std::string&)> appIcon, QWidget* parent)
    : CollapsibleList(QStringLiteral("Excluded Apps"), QStringLiteral("apps"), "app.dashed", parent),
      database_(database),
      installedApplications_(std::move(installedApplications)),
      appIcon_(std::move(appIcon)) {
    auto* add = pillButton(QStringLiteral("Add App..."), white(0.95), white(0.05), white(0.10));
    add->setIcon(symbolIcon("plus", white(0.95)));
    connect(add, &QPushButton::clicked, this, [this] { chooseApplication(); });
    setEntry(add);
}

void ExcludedAppsList::reload(bool expand) {
    if (!database_) return;
    runInBackground(this, [database = database_, expand, this]() -> std::function<void()> {
        try {
            auto apps = database->requireReader()->read(&exclusion_queries::fetchExcludedApps);
            return [this, apps = std::move(apps), expand]() mutable { showApps(std::move(apps), expand); };
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabFailedToLoadExcludedApps, {}, error);
            return {};
        }
    });
}

QLabel* ExcludedAppsList::iconLabel(const std::string& applicationId) const {
    const QIcon icon = appIcon_ ? appIcon_(applicationId) : genericApplicationIcon();
    auto* label = new QLabel;
    label->setFixedSize(18, 18);
    label->setPixmap(roundedIconPixmap(icon, 18, 4, label->devicePixelRatioF()));
    return label;
}

void ExcludedAppsList::showApps(std::vector<ExcludedApp> apps, bool expand) {
    std::vector<QWidget*> rows;
    for (const auto& app : apps) {
        const QString name = qtext(app.appName.value_or(app.appBundleId));
        rows.push_back(makeRow({iconLabel(app.appBundleId), rowText(name, tokens::system11Medium())}, name,
                               [this, id = app.appBundleId] { remove(id); }));
    }
    showRows(std::move(rows), 30, expand);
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
            exclusion_queries::addExcludedApp(db, choice.applicationId, choice.name);
        },
        AppLog::EventID::settingsTabFailedToAddExcludedApp,
        [this] {
            reload(true);
            NotificationCenter::standard().post(Notifications::excludedAppsDidChange);
        });
}

void ExcludedAppsList::remove(const std::string& applicationId) {
    writeInBackground(
        this, database_, [applicationId](Connection& db) { exclusion_queries::removeExcludedApp(db, applicationId); },
        AppLog::EventID::settingsTabFailedToRemoveExcludedApp, [this] {
            reload();
            NotificationCenter::standard().post(Notifications::excludedAppsDidChange);
        });
}

}  // namespace tarnwick
