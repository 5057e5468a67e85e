#include "ui/overview/PeakWpmCard.hpp"

#include <QVBoxLayout>

#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace tarnwick {

PeakWpmCard::PeakWpmCard(QWidget* parent)
    : OverviewCard(QStringLiteral("WPM"), QStringLiteral("WPM"),
                   QStringLiteral("Your sustained typing speed: the 90th percentile of long (40+ character) typing "
                                  "bursts. Real-world output, which includes short fragments and pauses, is shown "
                                  "below."),
                   8, parent) {}

int PeakWpmCard::bodyShape(const OverviewCardInputs& inputs) const {
    const auto& data = inputs.data;
    if (!data.flowWpm || !std::isfinite(*data.flowWpm)) return 0;
    return 1 | comparisonShapeBit(data.wpmComparison);
}

void PeakWpmCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    if (!bodyShape(inputs)) {
        // The sustained speed is read from five long bursts at the least: say so.
        addEmptyState(column, QString::fromLatin1(kWaitingText));
        return;
    }
    figure_ = addFigure(column, new CountUpNumber(0, 0));
    column->addStretch(1);
    comparison_ = addOverviewComparison(column, inputs.data.wpmComparison);
    detail_ = overviewDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void PeakWpmCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    // Counts up to the whole words per minute every screen shows for this speed.
    setFigureValue(figure_, double(wholeNumberTowardZero(*data.flowWpm)), inputs, countUp);
    if (comparison_) comparison_->setComparison(*data.wpmComparison);
    const bool today = inputs.range == OverviewTimeRange::today;
    setOverviewDetail(detail_, "Output", data.hasWpmData ? overview::wpmText(data.wpm) : "--",
                      today ? "Daily avg" : "Best", today ? data.wpmDailyAvg : data.wpmBest);
}

}  // namespace tarnwick
