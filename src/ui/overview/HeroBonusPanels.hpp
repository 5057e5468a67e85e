#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "overview/HeroBonusData.hpp"
#include "overview/OverviewData.hpp"
#include "ui/overview/AppRowContent.hpp"
#include "ui/overview/ShareStatRow.hpp"
#include "view_components/ShareableCard.hpp"

namespace tarnwick {

// The bonus panels that share mode draws under a card's content: for the hero
// card, and for every card while at most two are selected. Each is painted
// from the range's figures and, for the charts, the hero's 30-day series.

// The panel for `card`, or null when the card has none for these figures.
QWidget* heroBonusContent(ShareableCard card, const OverviewData& data, const HeroBonusData& bonusData,
                          const AppIconProvider& icons);

// The WPM card's panel: the 30-day WPM chart (two days or more) over its figures.
QWidget* makeWpmAreaChart(const OverviewData& data, const HeroBonusData& bonusData);
std::vector<ShareStatItem> wpmAreaChartItems(const OverviewData& data);
// The word accuracy card's panel: the 30-day accuracy chart with its target
// line at 90, over its figures and the distance to the target.
QWidget* makeAccuracyAreaChart(const OverviewData& data, const HeroBonusData& bonusData);
std::vector<ShareStatItem> accuracyAreaChartItems(const OverviewData& data);
// "2.5% to target"; none at 90 % or more.
std::optional<QString> accuracyTargetText(const OverviewData& data);

}  // namespace tarnwick
