#include "ui/overview/OverviewCardPieces.hpp"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/ElidedLabel.hpp"
#include "ui/shared/StatCardContent.hpp"
#include "ui/shared/WrappingLabel.hpp"

namespace tarnwick {

namespace {

// `label` in the card's font and colour, named by its text for assistive technologies.
QLabel* styledCardLabel(QLabel* label, const QString& text, const QFont& font, const QColor& color) {
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAccessibleName(text);
    return label;
}

}  // namespace

QLabel* overviewLabel(const QString& text, const QFont& font, const QColor& color) {
    return styledCardLabel(new QLabel(text), text, font, color);
}

QLabel* overviewElidedLabel(const QString& text, const QFont& font, const QColor& color) {
    QLabel* label = styledCardLabel(new ElidedLabel(text), text, font, color);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* overviewWrappingLabel(const QString& text, const QFont& font, const QColor& color) {
    return styledCardLabel(new WrappingLabel(text), text, font, color);
}

QFont overviewFigureFont(const QFont& base, qreal tracking) {
    QFont font = base;
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void setOverviewDetail(StatDetailRow* row, const std::string& leftLabel, const std::string& leftValue,
                       const std::string& rightLabel, const std::string& rightValue) {
    row->setPairs({overviewQText(leftLabel), overviewQText(leftValue), false},
                  {overviewQText(rightLabel), overviewQText(rightValue), true});
    const QString name = overviewQText(leftLabel + " " + leftValue + ", " + rightLabel + " " + rightValue);
    if (row->accessibleName() != name) row->setAccessibleName(name);
}

StatDetailRow* overviewDetailRow(const std::string& leftLabel, const std::string& leftValue,
                                 const std::string& rightLabel, const std::string& rightValue) {
    auto* row = new StatDetailRow({}, {});
    setOverviewDetail(row, leftLabel, leftValue, rightLabel, rightValue);
    return row;
}

TrendComparisonLabel* addOverviewComparison(QVBoxLayout* column, const std::optional<TrendComparison>& comparison) {
    if (!comparison) return nullptr;
    auto* label = new TrendComparisonLabel(*comparison);
    column->addWidget(label);
    return label;
}

void setOverviewLabelText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleName(text);
}

void setOverviewLabelColor(QLabel* label, const QColor& color) {
    if (label->palette().color(QPalette::WindowText) == color) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

const QColor& overviewToneColor(overview::Tone tone) {
    switch (tone) {
        case overview::Tone::teal: return tokens::teal();
        case overview::Tone::yellow: return tokens::yellow();
        case overview::Tone::orange: return tokens::orange();
    }
    return tokens::teal();
}

QColor correctionRateColor(double rate) { return overviewToneColor(overview::correctionRateTone(rate)); }

void styleOverviewFigure(CountUpNumber* figure, const QFont& font) {
    figure->setFont(font);
    figure->setGradient(QColor(255, 255, 255), tokens::white70());
    figure->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool sameOverviewFigure(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace tarnwick
