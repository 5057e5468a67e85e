#include "ui/overview/WordsTypedCard.hpp"

#include <QVBoxLayout>

#include "shared/Formatters.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace tarnwick {

namespace {

std::optional<TrendComparison> wordsTypedComparison(const OverviewData& data) {
    if (!data.wordsComparison) return std::nullopt;
    return data.wordsComparison->trend();
}

}  // namespace

WordsTypedCard::WordsTypedCard(QWidget* parent)
    : OverviewCard(QStringLiteral("WORDS TYPED"), QStringLiteral("Words typed"),
                   QStringLiteral("Total words typed across all tracked apps in this period."), 8, parent) {}

// Bit 2: ten thousand words and more show a compact figure that does not count.
int WordsTypedCard::bodyShape(const OverviewCardInputs& inputs) const {
    return 1 | (inputs.data.wordsComparison ? 2 : 0) | (inputs.data.words >= 10000 ? 4 : 0);
}

void WordsTypedCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    figure_ = addFigure(column, new CountUpNumber(0, 0));
    column->addStretch(1);
    comparison_ = addOverviewComparison(column, wordsTypedComparison(inputs.data));
    detail_ = overviewDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void WordsTypedCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    const auto& data = inputs.data;
    if (data.words >= 10000) {
        figure_->setFixedText(overviewQText(formatCompactCount(data.words)));
        const QString name = accessibleTitle_ + QStringLiteral(": ") + figure_->finalText();
        if (figure_->accessibleName() != name) figure_->setAccessibleName(name);
    } else {
        setFigureValue(figure_, data.words, inputs, countUp);
    }
    if (comparison_) comparison_->setComparison(*wordsTypedComparison(data));
    const bool today = inputs.range == OverviewTimeRange::today;
    setOverviewDetail(detail_, overview::wordsRangeLabel(inputs.range), data.wordsAvg,
                      today ? "Daily avg" : "Best", today ? data.wordsDailyAvg : data.wordsBest);
}

}  // namespace tarnwick
