#pragma once

#include "ui/overview/OverviewCard.hpp"

class QLabel;

namespace tarnwick {

class SparkLine;

// The correction rate card: corrections per 100 keystrokes in the rate's
// colour over the range's spark line.
class CorrectionRateCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit CorrectionRateCard(QWidget* parent = nullptr);
    QColor rateColor() const;

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    QLabel* unit_ = nullptr;
    CountUpNumber* figure_ = nullptr;
    SparkLine* spark_ = nullptr;
};

}  // namespace tarnwick
