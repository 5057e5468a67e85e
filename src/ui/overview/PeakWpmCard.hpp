#pragma once

#include "ui/overview/OverviewCard.hpp"

namespace tarnwick {

class StatDetailRow;
class TrendComparisonLabel;

// The WPM card: the sustained speed of long bursts, its comparison, and the
// real-world output beside the daily average (today) or the best.
class PeakWpmCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit PeakWpmCard(QWidget* parent = nullptr);

    // What the card shows under "--" while the range has no sustained speed.
    static constexpr const char* kWaitingText = "Needs 5 bursts of 40+ characters";

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    CountUpNumber* figure_ = nullptr;
    TrendComparisonLabel* comparison_ = nullptr;
    StatDetailRow* detail_ = nullptr;
};

}  // namespace tarnwick
