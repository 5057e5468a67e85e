#include "ui/overview/CorrectionRateCard.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/SparkLine.hpp"

namespace tarnwick {

CorrectionRateCard::CorrectionRateCard(QWidget* parent)
    : OverviewCard(QStringLiteral("CORRECTION RATE"), QStringLiteral("Correction rate"),
                   QStringLiteral("Number of corrections per 100 keystrokes."), 8, parent) {}

QColor CorrectionRateCard::rateColor() const {
    return correctionRateColor(inputs() ? inputs()->data.correctionRate : 0);
}

int CorrectionRateCard::bodyShape(const OverviewCardInputs& inputs) const { return inputs.data.hasKeystrokeData ? 1 : 0; }

void CorrectionRateCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    if (!bodyShape(inputs)) {
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    const QColor color = correctionRateColor(inputs.data.correctionRate);
    unit_ = overviewLabel(QStringLiteral("per 100 keys"), tokens::system11Medium(), tokens::withOpacity(color, 0.5));
    figure_ = addFigure(column, new CountUpNumber(0, 1), unit_);
    spark_ = new SparkLine({}, color);
    spark_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(spark_, 1);
}

void CorrectionRateCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    const QColor color = correctionRateColor(data.correctionRate);
    setOverviewLabelColor(unit_, tokens::withOpacity(color, 0.5));
    figure_->setColor(color);
    setFigureValue(figure_, data.correctionRate, inputs, countUp);
    spark_->setColor(color);
    spark_->setData(data.correctionSparkData);
    // Its average is the card's figure, the rate over the whole range (the
    // series is padded with days of no typing).
    spark_->setMean(data.correctionRate);
}

}  // namespace tarnwick
