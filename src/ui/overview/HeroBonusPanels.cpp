#include "ui/overview/HeroBonusPanels.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/overview/AreaChartView.hpp"
#include "ui/overview/BurstHistogram.hpp"
#include "ui/overview/CorrectionAnalogy.hpp"
#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/overview/ShareStatRow.hpp"
#include "ui/overview/TopAppsExpanded.hpp"
#include "ui/overview/WordsBookLadder.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

QWidget* chartPanel(const std::vector<HeroBonusPoint>& series, std::optional<double> target, const QString& name) {
    auto* panel = new QWidget;
    panel->setObjectName(name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (series.size() >= 2) {
        std::vector<double> values;
        std::vector<QString> labels;
        for (const auto& point : series) {
            values.push_back(point.value);
            labels.push_back(heroText(point.label));
        }
        column->addWidget(new AreaChartView(std::move(values), std::move(labels), target), 1);
    }
    return panel;
}

}  // namespace

std::vector<ShareStatItem> wpmAreaChartItems(const OverviewData& data) {
    return {{QStringLiteral("30D Output"), heroText(data.wpmAvg)},
            {QStringLiteral("Best"), heroText(data.wpmBest)},
            {QStringLiteral("Bursts"), QString::number(data.burstCount)},
            {QStringLiteral("Consistency"), heroText(data.consistencyLabel)}};
}

QWidget* makeWpmAreaChart(const OverviewData& data, const HeroBonusData& bonusData) {
    auto* panel = chartPanel(bonusData.dailyWpm, std::nullopt, QStringLiteral("wpmAreaChart"));
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto* row = new ShareStatRow(wpmAreaChartItems(data));
    column->addWidget(row, 0, Qt::AlignHCenter);
    if (bonusData.dailyWpm.size() < 2) column->addStretch(1);
    panel->setAccessibleName(row->accessibleName());
    return panel;
}

std::vector<ShareStatItem> accuracyAreaChartItems(const OverviewData& data) {
    return {{QStringLiteral("Keystroke"), heroFormatted("%.1f%%", data.accuracy)},
            {QStringLiteral("Avg"), heroText(data.wordAccuracyAvg)},
            {QStringLiteral("Trend"),
             data.accuracyComparison ? heroFormatted("%+.1f", data.accuracyComparison->delta) : QStringLiteral("--")}};
}

std::optional<QString> accuracyTargetText(const OverviewData& data) {
    const double gap = 90.0 - data.wordAccuracy;
    if (!(gap > 0)) return std::nullopt;
    return heroFormatted("%.1f%% to target", gap);
}

QWidget* makeAccuracyAreaChart(const OverviewData& data, const HeroBonusData& bonusData) {
    auto* panel = chartPanel(bonusData.dailyAccuracy, 90.0, QStringLiteral("accuracyAreaChart"));
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    auto* row = new ShareStatRow(accuracyAreaChartItems(data));
    QString name = row->accessibleName();
    if (const auto target = accuracyTargetText(data)) {
        figures->addWidget(row);
        figures->addStretch(1);
        auto* label = overviewLabel(*target, tokens::system9Medium(), tokens::yellow());
        figures->addWidget(label);
        name += QStringLiteral(", ") + *target;
    } else {
        figures->addStretch(1);
        figures->addWidget(row);
        figures->addStretch(1);
    }
    column->addLayout(figures);
    if (bonusData.dailyAccuracy.size() < 2) column->addStretch(1);
    panel->setAccessibleName(name);
    return panel;
}

QWidget* heroBonusContent(ShareableCard card, const OverviewData& data, const HeroBonusData& bonusData,
                          const AppIconProvider& icons) {
    switch (card) {
        case ShareableCard::accuracy: return makeAccuracyAreaChart(data, bonusData);
        case ShareableCard::wpm: return makeWpmAreaChart(data, bonusData);
        case ShareableCard::peakWPM:
            if (data.burstCount >= 1 && data.peakWpm > 0) return new BurstHistogram(data, bonusData, 150);
            return nullptr;
        case ShareableCard::wordsTyped: return new WordsBookLadder(data);
        case ShareableCard::topApp: return new TopAppsExpanded(data, icons);
        case ShareableCard::timeLost:
            if (data.hasTimeLostData) return new CorrectionAnalogy(data);
            return nullptr;
        case ShareableCard::correctionRate:
        case ShareableCard::personality: return nullptr;
    }
    return nullptr;
}

}  // namespace tarnwick
