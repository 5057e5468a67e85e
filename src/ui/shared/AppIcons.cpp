#include "ui/shared/AppIcons.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "view_components/AppDisplayNames.hpp"

namespace tarnwick {
namespace {

QIcon iconOfEntry(const std::optional<std::string>& iconName) {
    if (!iconName) return {};
    const QString name = QString::fromStdString(*iconName);
    if (QFileInfo(name).isAbsolute()) return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name);
}

}  // namespace

QIcon AppIcons::appIcon(const std::string& bundleId) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const QString key = QString::fromStdString(bundleId);
    if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    const auto application = names_.installedApplication(bundleId);
    QIcon icon = application ? iconOfEntry(application->iconName) : QIcon();
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    cache_.insert(key, icon);
    return icon;
}

}  // namespace tarnwick
