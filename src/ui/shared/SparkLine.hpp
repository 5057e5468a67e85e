#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

namespace tarnwick {

// A miniature chart of a short series of percentages: a tinted area under the
// line, the dashed mean with its "avg" label and the scale at the left. Fewer
// than two values show "--".
class SparkLine final : public QWidget {
    Q_OBJECT
public:
    SparkLine(std::vector<double> data, QColor color, QWidget* parent = nullptr);

    void setData(std::vector<double> data);
    const std::vector<double>& data() const { return data_; }

    QSize sizeHint() const override { return {160, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> data_;
    QColor color_;
};

}  // namespace tarnwick
