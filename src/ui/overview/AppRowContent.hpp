#pragma once

#include <QFont>
#include <QIcon>

#include <functional>
#include <string>

#include "overview/OverviewData.hpp"

class QHBoxLayout;
class QLabel;

namespace tarnwick {

// One application's row, as the apps card, its share card and its detail
// panel show it: the icon (rounded), the name (elided) and the words typed.
using AppIconProvider = std::function<QIcon(const std::string& bundleId)>;
QIcon genericAppIcon(const std::string& bundleId);
struct AppRowContent {
    QLabel* icon;
    QLabel* name;
    QLabel* words;
};
AppRowContent addAppRowContent(QHBoxLayout* row, const AppCardData& app, const AppIconProvider& icons, int iconSize,
                               const QFont& nameFont, const QFont& wordsFont);
// Shows `app` in a row that showed `shown`: only what differs is set again.
void setAppRowContent(const AppRowContent& row, const AppCardData& app, const AppCardData& shown,
                      const AppIconProvider& icons, int iconSize);
// `app`'s icon (`icons`', else the generic one) with rounded corners in a
// label `side` wide.
QLabel* appIconLabel(const AppCardData& app, const AppIconProvider& icons, int side);

}  // namespace tarnwick
