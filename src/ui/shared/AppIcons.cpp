#include "ui/shared/AppIcons.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"
#include "view_components/AppDisplayNames.hpp"

namespace tarnwick {
namespace {

QIcon iconOfEntry(const std::optional<std::string>& iconName) {
    if (!iconName) return {};
    const QString name = QString::fromStdString(*iconName);
    if (QFileInfo(name).isAbsolute()) return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name);
}

QIcon drawnApplicationIcon() {
    QIcon icon;
    for (const int side : {16, 32, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, side, side);
        painter.fillPath(continuousRoundedRect(tile, side * 0.22), tokens::white10());
        const qreal inset = side * 0.22;
        paintSymbol(painter, tile.adjusted(inset, inset, -inset, -inset), "macwindow", tokens::white60());
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon genericApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull() || icon.availableSizes().isEmpty()) icon = drawnApplicationIcon();
    return icon;
}

QIcon AppIcons::appIcon(const std::string& bundleId) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const QString key = QString::fromStdString(bundleId);
    if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    const auto application = names_.installedApplication(bundleId);
    QIcon icon = application ? iconOfEntry(application->iconName) : QIcon();
    if (icon.isNull()) icon = genericApplicationIcon();
    cache_.insert(key, icon);
    return icon;
}

}  // namespace tarnwick
