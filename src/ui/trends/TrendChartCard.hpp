#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>

#include <optional>
#include <vector>

#include "trends/TrendSeries.hpp"
#include "ui/shared/Cards.hpp"

class QParallelAnimationGroup;

namespace tarnwick {

class TrendChartCanvas;

// One metric's daily line chart on a glass card: the title upper-cased, a
// five-line grid with y labels, date labels, markers on the first and last
// point, an entry animation (the line draws itself, then the area fades in and
// the markers grow out of the chart's centre) and a hover tooltip with the
// day's value and its change against the day before. Everything it shows comes
// from its inputs; a new card replays the entry animation.
class TrendChartCard final : public GlassCard {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        std::vector<ChartPoint> data;  // oldest first
        QColor color;
        double yMin = 0;
        double yMax = 1;
        QString unit;  // "%" and "/ 100 keys" pick their formats; any other unit is alike
        bool lowerIsBetter = false;
        QString emptyText;  // said over the grid while `data` is empty
    };

    explicit TrendChartCard(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return inputs_; }
    // New data under the same card: redrawn at once, without animation.
    void setData(std::vector<ChartPoint> data, double yMin, double yMax);
    // What the chart says while it has no points: `emptyText`, or nothing.
    QString shownEmptyText() const { return inputs_.data.empty() ? inputs_.emptyText : QString(); }

    // The animated state (0 … 1) and the hovered point.
    qreal lineProgress() const { return lineProgress_; }
    qreal areaOpacity() const { return areaOpacity_; }
    qreal dotScale() const { return dotScale_; }
    std::optional<int> hoverIndex() const { return hoverIndex_; }
    // Tests pin the animated state or a hovered point.
    void setAnimationStateForTesting(qreal line, qreal area, qreal dots);
    void setHoverIndexForTesting(std::optional<int> index);
    TrendChartCanvas* canvas() const { return canvas_; }

    // Runs the entry animation; at once to its end when motion is reduced.
    void animateIn();
    bool hasAnimatedIn() const { return animatedIn_; }

    // --- the chart's pure logic

    // The insets of the plot inside the chart area: y labels left, dates below.
    struct Padding {
        qreal top, right, bottom, left;
    };
    static constexpr Padding padding{12, 10, 24, 36};

    // The plot rectangle inside a chart area of `size`.
    static QRectF plotRect(const QSizeF& size);
    // One point per value; n ≥ 2 spread from R's left to right edge, one
    // point at R's centre line. A range that is not a positive finite span,
    // or a value that is not finite, draws at mid-height.
    static std::vector<QPointF> points(const std::vector<ChartPoint>& data, double yMin, double yMax,
                                       const QRectF& plot);
    // The point nearest to `x` horizontally (x clamped to the first and last
    // point; the lower index on a tie); none without points.
    static std::optional<int> nearestPointIndex(qreal x, const std::vector<QPointF>& points);
    // The indices that get a date label, ascending.
    static std::vector<int> xLabelIndices(int count);
    static QString formattedValue(double value, const QString& unit);
    static QString formattedDelta(double delta, const QString& unit);
    // A gridline's label; `step` is the distance between gridlines (0: unknown).
    static QString axisLabelText(double value, const QString& unit, double step = 0);
    // The tooltip box's top-left corner for a point in a chart area of `size`.
    static QPointF tooltipOrigin(const QPointF& point, const QSizeF& size, const QRectF& plot);

    static constexpr qreal tooltipWidth = 80;
    static constexpr qreal tooltipHeight = 38;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class TrendChartCanvas;
    void setHoverIndex(std::optional<int> index);

    Inputs inputs_;
    TrendChartCanvas* canvas_;
    qreal lineProgress_ = 0;
    qreal areaOpacity_ = 0;
    qreal dotScale_ = 0;
    std::optional<int> hoverIndex_;
    bool animatedIn_ = false;
    QParallelAnimationGroup* entry_ = nullptr;
};

// The chart area of a card: paints the layers and turns pointer moves into
// the hovered point. Dense series (more points than half the plot's pixel
// columns) are drawn as one min-to-max band per pixel column.
class TrendChartCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit TrendChartCanvas(TrendChartCard& card);

    // The point list of the current size, computed once per size or data.
    const std::vector<QPointF>& pointList();
    void invalidate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintGrid(QPainter& painter, const QRectF& plot);
    void paintSeries(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& points);
    void paintDenseSeries(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& points);
    void paintMarkers(QPainter& painter, const std::vector<QPointF>& points);
    void paintHover(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& points, int index);
    void paintDateLabels(QPainter& painter, const QRectF& plot, const std::vector<QPointF>& points);

    TrendChartCard& card_;
    std::vector<QPointF> points_;
    std::vector<qreal> cumulativeLength_;  // along the polyline, per point
    bool pointsValid_ = false;
};

}  // namespace tarnwick
