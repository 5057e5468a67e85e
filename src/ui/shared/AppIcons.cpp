#include "ui/shared/AppIcons.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QThread>

#include <functional>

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
    return themeApplicationIcon(name);
}

// Whether `icon` draws next to nothing at a list's size.
bool drawsNearlyNothing(const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return true;
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(line[x]) > 0 ? 1 : 0;
    }
    return drawn * 50 < image.width() * image.height();  // under 2 %
}

QString scalableIconFile(const QString& name) {
    const QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    for (const QString& base : QIcon::themeSearchPaths()) {
        for (const QString& theme : themes) {
            if (theme.isEmpty()) continue;
            const QString path = base + u'/' + theme + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg");
            if (QFileInfo(path).isFile()) return path;
        }
    }
    return {};
}

// An icon of the sizes lists and windows ask for, each drawn by `paint` on a
// clear square of that side.
QIcon drawnAtIconSizes(const std::function<void(QPainter&, qreal side)>& paint) {
    QIcon icon;
    for (const int side : {16, 32, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon drawnWithPointSizedText(const QString& svgFile) {
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid()) return {};
    return drawnAtIconSizes([&](QPainter& painter, qreal side) {
        QFont font = painter.font();
        font.setPointSizeF(10);
        painter.setFont(font);
        renderer.render(&painter, QRectF(0, 0, side, side));
    });
}

QIcon drawnApplicationIcon() {
    return drawnAtIconSizes([](QPainter& painter, qreal side) {
        const QRectF tile(0, 0, side, side);
        painter.fillPath(continuousRoundedRect(tile, side * 0.22), tokens::white10());
        const qreal inset = side * 0.22;
        paintSymbol(painter, tile.adjusted(inset, inset, -inset, -inset), "macwindow", tokens::white60());
    });
}

}  // namespace

QIcon themeApplicationIcon(const QString& name) {
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() || !drawsNearlyNothing(icon)) return icon;
    const QString file = scalableIconFile(name);
    if (file.isEmpty()) return icon;
    QIcon drawn = drawnWithPointSizedText(file);
    return drawn.isNull() || drawsNearlyNothing(drawn) ? icon : drawn;
}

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
