#pragma once

#include "ui/overview/OverviewCard.hpp"

namespace tarnwick {

class StatDetailRow;
class TimeLostSplitBar;
class TrendComparisonLabel;

// The time lost card: the extra time spent correcting, the clean and lost
// split under it, its comparison, the time typed and the corrections.
class TimeLostCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit TimeLostCard(QWidget* parent = nullptr);

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    CountUpNumber* figure_ = nullptr;
    TimeLostSplitBar* split_ = nullptr;
    TrendComparisonLabel* comparison_ = nullptr;
    StatDetailRow* detail_ = nullptr;
};

}  // namespace tarnwick
