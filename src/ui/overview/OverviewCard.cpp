#include "ui/overview/OverviewCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/overview/TimeLostSplitBar.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace tarnwick {

namespace {

// The tab's reveal: 0.4 s ease-out.
MotionTiming overviewRevealTiming() { return {easeOutCurve(), 400}; }

}  // namespace

OverviewCard::OverviewCard(const QString& title, const QString& accessibleTitle, const QString& info, int spacing,
                           QWidget* parent)
    : GlassCard(std::nullopt, parent), accessibleTitle_(accessibleTitle), spacing_(spacing) {
    setAccessibleName(accessibleTitle);
    header_ = new CardHeader(title, tokens::white60(), new InfoTooltip(info));
    contentLayout()->setSpacing(spacing);
    contentLayout()->addWidget(header_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void OverviewCard::setInputs(const OverviewCardInputs& inputs) {
    if (inputs_ == inputs) return;
    const bool countUp = (!inputs_ || !inputs_->animateValues) && inputs.animateValues;
    inputs_ = inputs;
    refresh(countUp);
}

void OverviewCard::refresh(bool countUp) {
    if (!inputs_) return;
    const int shape = bodyShape(*inputs_);
    if (!body_ || shape != shape_) {
        if (body_) {
            body_->hide();
            body_->deleteLater();
        }
        body_ = new QWidget;
        auto* column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(spacing_);
        shape_ = shape;
        buildBody(column, *inputs_);
        contentLayout()->addWidget(body_, 1);
    }
    fillBody(*inputs_, countUp);
}

void OverviewCard::setFigureValue(CountUpNumber* figure, double value, const OverviewCardInputs& inputs, bool countUp,
                                  const QString& suffix) {
    const double shown = inputs.animateValues ? value : 0;
    if (countUp) {
        figure->setValue(value, overviewRevealTiming());
        figure->updateGeometry();
    } else if (!sameOverviewFigure(figure->targetValue(), shown)) {
        figure->setValue(shown);
        figure->updateGeometry();
    }
    const QString name = accessibleTitle_ + QStringLiteral(": ") + figure->finalText() + suffix;
    if (figure->accessibleName() != name) figure->setAccessibleName(name);
}

QStringList OverviewCard::bodyTexts() const {
    QStringList texts;
    if (!body_) return texts;
    for (auto* child : body_->findChildren<QWidget*>()) {
        if (auto* figure = qobject_cast<CountUpNumber*>(child)) {
            texts << figure->text();
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            if (!label->text().isEmpty()) texts << label->text();
        } else if (auto* trend = qobject_cast<TrendComparisonLabel*>(child)) {
            texts << trend->text();
        } else if (auto* row = qobject_cast<StatDetailRow*>(child)) {
            texts << row->accessibleName();
        } else if (auto* bar = qobject_cast<TimeLostSplitBar*>(child)) {
            texts << bar->cleanText() << bar->lostText();
        }
    }
    return texts;
}

void OverviewCard::addEmptyState(QVBoxLayout* column, const QString& message) {
    auto* group = new QWidget;
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(4);
    inner->addWidget(overviewLabel(QStringLiteral("--"), tokens::system28Bold(), tokens::white40()));
    inner->addStretch(1);
    inner->addWidget(overviewLabel(message, tokens::system10Medium(), tokens::white40()));
    column->addWidget(group, 1);
}

CountUpNumber* OverviewCard::addFigure(QVBoxLayout* column, CountUpNumber* figure, QWidget* trailing) {
    styleOverviewFigure(figure, overviewFigureFont(tokens::system28Bold(), -0.84));
    auto* row = new QHBoxLayout;
    row->setSpacing(trailing ? 2 : 6);
    row->addWidget(figure, 0, Qt::AlignBottom);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignBottom);
    row->addStretch(1);
    column->addLayout(row);
    return figure;
}

}  // namespace tarnwick
