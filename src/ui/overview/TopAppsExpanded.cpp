#include "ui/overview/TopAppsExpanded.hpp"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {
namespace {

// "--" before the application's first closed burst, which gives it a speed.
QString expandedSpeedText(const AppCardData& app) {
    return app.wpm > 0 ? heroFormatted("%.0f output", app.wpm) : QStringLiteral("-- output");
}

}  // namespace

std::vector<AppCardData> TopAppsExpanded::displayedApps(const AppsCardModel& apps) {
    return {apps.topApps.begin(), apps.topApps.begin() + std::min<std::size_t>(5, apps.topApps.size())};
}

int TopAppsExpanded::maxWordCount(const std::vector<AppCardData>& apps) {
    if (apps.empty()) return 1;
    int most = apps.front().wordCount;
    for (const auto& app : apps) most = std::max(most, app.wordCount);
    return most;
}

QString TopAppsExpanded::fastestAppName(const std::vector<AppCardData>& apps) {
    if (apps.empty()) return QStringLiteral("--");
    const AppCardData* best = &apps.front();
    for (const auto& app : apps) {
        if (app.wpm > best->wpm) best = &app;
    }
    return heroText(best->displayName);
}

QString TopAppsExpanded::mostUsedAppName(const std::vector<AppCardData>& apps) {
    if (apps.empty()) return QStringLiteral("--");
    const AppCardData* best = &apps.front();
    for (const auto& app : apps) {
        if (app.wordCount > best->wordCount) best = &app;
    }
    return heroText(best->displayName);
}

std::vector<ShareStatItem> TopAppsExpanded::statItems(const AppsCardModel& apps) {
    const auto shown = displayedApps(apps);
    return {{QStringLiteral("Apps Tracked"), QString::number(apps.totalAppCount)},
            {QStringLiteral("Fastest In"), fastestAppName(shown)},
            {QStringLiteral("Most Used"), mostUsedAppName(shown)}};
}

QColor TopAppsExpanded::barColor(int position) {
    static const double opacities[] = {0.30, 0.25, 0.20, 0.15, 0.10};
    return heroWhite(opacities[std::clamp(position, 0, 4)]);
}

TopAppsExpanded::TopAppsExpanded(const OverviewData& data, AppIconProvider icons, QWidget* parent)
    : QWidget(parent), data_(data), icons_(std::move(icons)) {
    setObjectName(QStringLiteral("topAppsExpanded"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QStringList names;
    for (const auto& app : displayedApps(data.appsCard)) names << heroText(app.displayName);
    setAccessibleName(names.join(QStringLiteral(", ")) + (names.isEmpty() ? QString() : QStringLiteral(", ")) +
                      ShareStatRow::accessibleText(statItems(data.appsCard)));
}

QSize TopAppsExpanded::sizeHint() const {
    const auto rows = int(displayedApps(data_.appsCard).size());
    return {300, int(rows * 46 + 4 + std::ceil(ShareStatRow::rowHeight()))};
}

void TopAppsExpanded::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = width();
    const double H = height();
    const auto apps = displayedApps(data_.appsCard);
    const int most = maxWordCount(apps);
    const QFontMetricsF nameMetrics(tokens::system14Medium());
    // The speed column is 52 wide, wider only where the desktop's monospace
    // font needs more for its text; name and bar share what is left.
    const QFontMetricsF speedMetrics(tokens::mono11Medium());
    double speedWidth = 52;
    for (const auto& app : apps) speedWidth = std::max(speedWidth, std::ceil(speedMetrics.horizontalAdvance(expandedSpeedText(app))));
    const double flexible = std::max(0.0, (W - 38 - speedWidth - 36 - 4 * 8) / 2);
    const double dpr = devicePixelRatioF();
    for (int i = 0; i < int(apps.size()); ++i) {
        const auto& app = apps[i];
        const double top = i * 46 + 4;
        const double centreY = top + 19;
        double x = 0;
        const QIcon icon = icons_ ? icons_(app.id) : genericAppIcon(app.id);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(x, top, 38, 38), 6, 6);
        painter.save();
        painter.setClipPath(clip);
        const QPixmap pixmap = icon.pixmap(QSize(38, 38), dpr);
        painter.drawPixmap(QRectF(x, top, 38, 38), pixmap, QRectF(pixmap.rect()));
        painter.restore();
        x += 38 + 8;

        painter.setFont(tokens::system14Medium());
        painter.setPen(heroWhite(0.95));
        painter.drawText(QRectF(x, top, flexible, 38), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(heroText(app.displayName), Qt::ElideRight, flexible));
        x += flexible + 8;

        painter.setFont(tokens::mono11Medium());
        painter.setPen(heroWhite(0.50));
        painter.drawText(QRectF(x, top, speedWidth, 38), Qt::AlignLeft | Qt::AlignVCenter,
                         expandedSpeedText(app));
        x += speedWidth + 8;

        const double fraction = most < 1 ? 0.0 : std::clamp(double(app.wordCount) / most, 0.0, 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(heroWhite(0.06));
        painter.drawRoundedRect(QRectF(x, centreY - 2, flexible, 4), 2, 2);
        if (fraction > 0) {
            painter.setBrush(barColor(i));
            painter.drawRoundedRect(QRectF(x, centreY - 2, flexible * fraction, 4), 2, 2);
        }
        x += flexible + 8;

        painter.setFont(tokens::mono10Medium());
        painter.setPen(heroWhite(0.25));
        painter.drawText(QRectF(x, top, 36, 38), Qt::AlignRight | Qt::AlignVCenter,
                         heroText(formatCompactCount(app.wordCount)));
    }
    const double statHeight = ShareStatRow::rowHeight();
    const double statTop = std::max(apps.size() * 46.0 + 4, H - statHeight);
    ShareStatRow::paint(painter, QRectF(0, statTop, W, statHeight), statItems(data_.appsCard));
}

}  // namespace tarnwick
