#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "overview/HeroBonusData.hpp"
#include "overview/OverviewData.hpp"
#include "ui/overview/ShareStatRow.hpp"

namespace tarnwick {

// The peak WPM card's panel: the peak on a half-circle speed gauge of six
// tiers, the average marked on it, the peak's tier and its lead.
class BurstHistogram final : public QWidget {
public:
    struct Tier {
        double low;
        double high;
        QColor color;
        const char* name;
    };
    struct Geometry {
        QPointF centre;
        double radius = 0;
    };

    BurstHistogram(const OverviewData& data, const HeroBonusData& bonusData, double scaleMax,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 240}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    static const std::vector<Tier>& tiers();
    static QString tierName(double speed);
    // 0 at the left end is π, `scaleMax` and above 0.
    static double angle(double speed, double scaleMax);
    static Geometry geometry(QSizeF size);
    // The trim fractions of a tier's band on the circle's outline.
    static std::pair<double, double> bandFractions(const Tier& tier, double scaleMax);
    // "+22 WPM" when the peak leads the average by a whole WPM or more.
    static std::optional<QString> leadText(const OverviewData& data);
    static std::vector<ShareStatItem> statItems(const OverviewData& data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewData data_;
    HeroBonusData bonusData_;
    double scaleMax_;
};

}  // namespace tarnwick
