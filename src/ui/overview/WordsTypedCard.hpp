#pragma once

#include "ui/overview/OverviewCard.hpp"

namespace tarnwick {

class StatDetailRow;
class TrendComparisonLabel;

// The words typed card: the range's words (ten thousand and more compact,
// without counting), their comparison, the average and the daily average or best.
class WordsTypedCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit WordsTypedCard(QWidget* parent = nullptr);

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
