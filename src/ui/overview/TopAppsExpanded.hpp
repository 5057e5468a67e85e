#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

#include "overview/OverviewData.hpp"
#include "ui/overview/AppRowContent.hpp"
#include "ui/overview/ShareStatRow.hpp"

namespace tarnwick {

// The apps card's panel: up to five applications with speed, a bar of their
// words against the busiest one, and three figures.
class TopAppsExpanded final : public QWidget {
public:
    TopAppsExpanded(const OverviewData& data, AppIconProvider icons, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    static std::vector<AppCardData> displayedApps(const AppsCardModel& apps);
    static int maxWordCount(const std::vector<AppCardData>& apps);
    static QString fastestAppName(const std::vector<AppCardData>& apps);
    static QString mostUsedAppName(const std::vector<AppCardData>& apps);
    static std::vector<ShareStatItem> statItems(const AppsCardModel& apps);
    // The fill colour of the bar at `position` (0 for the first row).
    static QColor barColor(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewData data_;
    AppIconProvider icons_;
};

}  // namespace tarnwick
