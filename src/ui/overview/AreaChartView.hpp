#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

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

}  // namespace tarnwick
