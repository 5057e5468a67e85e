#include "ui/overview/AppRowContent.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/AppIcons.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

QPixmap roundedAppIcon(const QIcon& icon, int side, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 6, 6);
    painter.setClipPath(clip);
    icon.paint(&painter, QRect(0, 0, side, side));
    return pixmap;
}

QIcon appIcon(const AppCardData& app, const AppIconProvider& icons) {
    return icons ? icons(app.id) : genericAppIcon(app.id);
}

}  // namespace

QIcon genericAppIcon(const std::string&) { return genericApplicationIcon(); }

QLabel* appIconLabel(const AppCardData& app, const AppIconProvider& icons, int side) {
    auto* label = new QLabel;
    label->setFixedSize(side, side);
    label->setPixmap(roundedAppIcon(appIcon(app, icons), side, 2.0));
    label->setScaledContents(true);
    return label;
}

AppRowContent addAppRowContent(QHBoxLayout* row, const AppCardData& app, const AppIconProvider& icons, int iconSize,
                               const QFont& nameFont, const QFont& wordsFont) {
    AppRowContent content;
    content.icon = appIconLabel(app, icons, iconSize);
    row->addWidget(content.icon);
    // A long name gives way (elided), never the card grid.
    content.name = overviewElidedLabel(overviewQText(app.displayName), nameFont, tokens::white95());
    row->addWidget(content.name, 1);
    content.words = overviewLabel(overviewQText(overview::appWordsText(app.wordCount)), wordsFont, tokens::white60());
    row->addWidget(content.words);
    return content;
}

void setAppRowContent(const AppRowContent& row, const AppCardData& app, const AppCardData& shown,
                      const AppIconProvider& icons, int iconSize) {
    if (app.id != shown.id) row.icon->setPixmap(roundedAppIcon(appIcon(app, icons), iconSize, 2.0));
    setOverviewLabelText(row.name, overviewQText(app.displayName));
    setOverviewLabelText(row.words, overviewQText(overview::appWordsText(app.wordCount)));
}

}  // namespace tarnwick
