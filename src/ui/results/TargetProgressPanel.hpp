#pragma once

#include <QWidget>

#include "results/TargetAccuracyMeasures.hpp"

namespace tarnwick {

// The hover panel of a drilled key or word on the results screen: the drill's
// accuracy on it against real typing, and its change since it was first drilled.
class TargetProgressPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TargetProgressPanel(TargetAccuracyMeasures::ProgressPanel content, QWidget* parent = nullptr);
    const TargetAccuracyMeasures::ProgressPanel& content() const { return content_; }
    QSize sizeHint() const override { return size(); }

    static constexpr int kWidth = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TargetAccuracyMeasures::ProgressPanel content_;
};

}  // namespace tarnwick
