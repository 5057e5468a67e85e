#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

namespace tarnwick {

// A miniature chart of a short series of percentages: a tinted area under the
// line, the dashed mean with its "avg" label and the scale at the left. Fewer
// than two values show "--". The chart is drawn once per size, pixel ratio,
// series and colour: a repaint over it (the card beneath, a figure beside it)
// only copies that picture.
class SparkLine final : public QWidget {
    Q_OBJECT
public:
    SparkLine(std::vector<double> data, QColor color, QWidget* parent = nullptr);

    // Each repaints only when the series, the colour or the mean differs.
    void setData(std::vector<double> data);
    void setColor(const QColor& color);
    // The average the dashed line and its label show; none: the mean of the series.
    void setMean(std::optional<double> mean);
    const std::vector<double>& data() const { return data_; }
    const QColor& color() const { return color_; }

    QSize sizeHint() const override { return {160, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintChart(QPainter& painter) const;

    std::vector<double> data_;
    QColor color_;
    std::optional<double> mean_;
    QPixmap picture_;  // the chart at the size and ratio last painted; null: to draw
};

}  // namespace tarnwick
