#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "overview/HeroBonusData.hpp"
#include "overview/OverviewData.hpp"
#include "ui/overview/OverviewCards.hpp"
#include "view_components/ShareableCard.hpp"

class QPainter;

namespace tarnwick {

// The bonus panels that share mode draws under a card's content: for the hero
// card, and for every card while at most two are selected. Each is painted
// from the range's figures and, for the charts, the hero's 30-day series.

struct ShareStatItem {
    QString label;
    QString value;
    bool operator==(const ShareStatItem&) const = default;
};

// A row of key figures: each value over its upper-cased label, 20 apart,
// centred in the row.
class ShareStatRow final : public QWidget {
public:
    explicit ShareStatRow(std::vector<ShareStatItem> items, QWidget* parent = nullptr);
    const std::vector<ShareStatItem>& items() const { return items_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    static qreal rowHeight();
    static qreal naturalWidth(const std::vector<ShareStatItem>& items);
    // Draws the row in `rect`, centred, or from its left edge when `leading`.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<ShareStatItem>& items,
                      bool leading = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShareStatItem> items_;
};

// A small daily chart: grid with value labels, an optional dashed target
// line, the area under the series, its line, and a few date labels.
class AreaChartView final : public QWidget {
public:
    AreaChartView(std::vector<double> values, std::vector<QString> labels, std::optional<double> targetLine,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 120}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    // The value range drawn: lo at the plot's bottom edge, hi at its top.
    static std::pair<double, double> scale(const std::vector<double>& values);
    static std::vector<double> yTicks(double lo, double hi);
    static std::vector<int> labelIndices(int count);
    static QString shortLabel(const QString& label, bool isEdge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    std::vector<QString> labels_;
    std::optional<double> targetLine_;
};

// The WPM card's panel: the 30-day WPM chart (two days or more) over its figures.
QWidget* makeWpmAreaChart(const OverviewData& data, const HeroBonusData& bonusData);
std::vector<ShareStatItem> wpmAreaChartItems(const OverviewData& data);
// The word accuracy card's panel: the 30-day accuracy chart with its target
// line at 90, over its figures and the distance to the target.
QWidget* makeAccuracyAreaChart(const OverviewData& data, const HeroBonusData& bonusData);
std::vector<ShareStatItem> accuracyAreaChartItems(const OverviewData& data);
// "2.5% to target"; none at 90 % or more.
std::optional<QString> accuracyTargetText(const OverviewData& data);

// The words typed card's panel: the range's words against the lengths of well-known texts.
class WordsBookLadder final : public QWidget {
public:
    struct BookMilestone {
        const char* name;
        const char* author;  // empty: no author line
        double words;
    };
    enum class RungState { reached, next, ahead };
    struct Visible {
        int startIndex = 0;
        std::vector<BookMilestone> milestones;  // six rows
    };

    explicit WordsBookLadder(const OverviewData& data, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

    static const std::array<BookMilestone, 67>& bookMilestones();
    // The first row longer than `words`; 67 when every row is reached.
    static int nextIndex(double words);
    static Visible visibleMilestones(double words);
    static RungState rungState(int row, int nextIndex);
    // The summary column, top to bottom.
    static QStringList summaryTexts(double words);
    static std::vector<ShareStatItem> statItems(const OverviewData& data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OverviewData data_;
};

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

// The panel for `card`, or null when the card has none for these figures.
QWidget* heroBonusContent(ShareableCard card, const OverviewData& data, const HeroBonusData& bonusData,
                          const AppIconProvider& icons);

}  // namespace tarnwick
