#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "insight_cards/InsightsSnapshot.hpp"
#include "insight_cards/ProductiveHourChartModel.hpp"
#include "ui/shared/Cards.hpp"

class QVariantAnimation;

namespace tarnwick {

class ChartTooltipAnchor;

// The colours and label of an energy zone.
struct EnergyZoneLook {
    const char* label;
    QColor barFill;
    QColor tooltipColor;
};
EnergyZoneLook energyZoneLook(EnergyZone zone);

// The hour bars of an energy map: bars from the scale's lower end, coloured
// by zone, the peak hour glowing, stubs for hours without typing, value ticks
// on the leading side and a stride of hour labels below. The pointer over a
// bar with data opens that hour's tooltip in the hover panel.
class ProductiveHourChart final : public QWidget {
    Q_OBJECT
public:
    ProductiveHourChart(EnergyMapData data, int dayStartHour, QWidget* parent = nullptr);

    const std::vector<HourSlot>& slots() const { return slots_; }
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    // Sets the hovered slot as the pointer would (tests and screenshots).
    void setHoveredIndex(std::optional<int> index);
    // The tooltip content of a slot; an empty widget for an empty slot.
    QWidget* makeTooltip(int index) const;
    QRectF plotRect() const;
    QRectF barRect(int index) const;
    // How many times its cached layers have been painted (tests).
    int layerPaintCount() const { return layerPaintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double yFor(double value) const;
    // The whole chart with `emphasized` (when set) hovered `emphasis` of the way.
    void paintChart(QPainter& painter, std::optional<int> emphasized, qreal emphasis) const;
    void paintGrid(QPainter& painter) const;
    void paintBars(QPainter& painter, std::optional<int> emphasized, qreal emphasis) const;
    void paintHourLabels(QPainter& painter) const;

    EnergyMapData data_;
    std::vector<HourSlot> slots_;
    ValueDomain domain_;
    std::vector<double> ticks_;
    std::optional<int> hoveredIndex_;
    std::optional<int> emphasizedIndex_;  // the bar the others dim around; kept while fading out
    qreal emphasis_ = 0;                  // 0 to 1: how far the hover look has come
    QVariantAnimation* hoverAnimation_ = nullptr;
    ChartTooltipAnchor* anchor_ = nullptr;
    // The data never changes after construction, so size and pixel ratio (and
    // the emphasised bar) are all that can make these stale.
    PaintCache restLayer_;        // the whole chart with no bar emphasised
    PaintCache emphasizedLayer_;  // the whole chart with emphasizedIndex_ fully emphasised
    int layerPaintCount_ = 0;
};

// One hour's figures: speed against the average, accuracy, words, rhythm
// steadiness and zone.
class ProductiveHourTooltip final : public QWidget {
    Q_OBJECT
public:
    ProductiveHourTooltip(EnergyMapData::HourBucket bucket, double overallAverage, QWidget* parent = nullptr);
    static constexpr int kWidth = 190;
};

// The "MOST PRODUCTIVE HOURS" card: the peak and low badges over the chart,
// and a footnote while the map rests on 7 active hours or fewer.
class ProductiveHourCard final : public GlassCard {
    Q_OBJECT
public:
    ProductiveHourCard(EnergyMapData data, int dayStartHour, QWidget* parent = nullptr);
    ProductiveHourChart* chart() const { return chart_; }
    bool showsFootnote() const { return footnote_ != nullptr; }

private:
    ProductiveHourChart* chart_;
    QWidget* footnote_ = nullptr;
};

}  // namespace tarnwick
