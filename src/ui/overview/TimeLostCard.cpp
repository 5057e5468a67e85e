#include "ui/overview/TimeLostCard.hpp"

#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/overview/TimeLostSplitBar.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace tarnwick {

TimeLostCard::TimeLostCard(QWidget* parent)
    : OverviewCard(QStringLiteral("TIME LOST"), QStringLiteral("Time lost"),
                   QStringLiteral("Extra time spent correcting mistakes compared to clean typing."), 8, parent) {}

int TimeLostCard::bodyShape(const OverviewCardInputs& inputs) const {
    const auto& data = inputs.data;
    return data.hasTimeLostData ? 1 | comparisonShapeBit(data.timeLostComparison) : 0;
}

void TimeLostCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    if (!bodyShape(inputs)) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    const auto& data = inputs.data;
    figure_ = addFigure(column, new CountUpDuration(0));
    split_ = new TimeLostSplitBar(data.cleanTypingMs, data.timeLostMs, data.timeLostPct);
    column->addWidget(split_);
    column->addStretch(1);
    comparison_ = addOverviewComparison(column, data.timeLostComparison);
    detail_ = overviewDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void TimeLostCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    // A lost time that is not a number counts as none rather than as a wrong figure.
    const double seconds = std::isfinite(data.timeLostMs) ? data.timeLostMs / 1000 : 0;
    setFigureValue(figure_, seconds, inputs, countUp);
    split_->setFigures(data.cleanTypingMs, data.timeLostMs, data.timeLostPct);
    if (comparison_) comparison_->setComparison(*data.timeLostComparison);
    setOverviewDetail(detail_, "of", overview::totalTypedText(data), "Corrections",
                      std::to_string(data.correctedWordCount));
}

}  // namespace tarnwick
