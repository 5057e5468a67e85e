#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

#include "overview/OverviewData.hpp"
#include "ui/overview/ShareStatRow.hpp"

namespace tarnwick {

// The time lost card's panel: the time lost as an everyday comparison, its
// share of typing time as a grid of 100 cells, a legend and two figures.
class CorrectionAnalogy final : public QWidget {
public:
    struct Analogy {
        double thresholdMs;
        const char* text;
    };

    explicit CorrectionAnalogy(const OverviewData& data, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 240}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    static const std::vector<Analogy>& analogies();
    static QString analogyText(double timeLostMs);
    // (clean, lost) whole percents that add up to 100.
    static std::pair<int, int> shares(double timeLostPct);
    // The colour of cell `index` (row × 10 + column).
    static QColor cellColor(int index, int clean, int lost);
    static std::vector<ShareStatItem> statItems(const OverviewData& data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewData data_;
};

}  // namespace tarnwick
