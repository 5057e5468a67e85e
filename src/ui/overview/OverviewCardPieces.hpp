#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <string>

#include "overview/OverviewData.hpp"
#include "ui/overview/OverviewCardText.hpp"

class QLabel;
class QVBoxLayout;

namespace tarnwick {

class CountUpNumber;
class StatDetailRow;
class TrendComparisonLabel;

// The pieces the grid and share cards are made of: a text in a font and
// colour, the figure font with its letter spacing, the two-sided detail row
// (the right value in teal) and a comparison line when there is one.
QLabel* overviewLabel(const QString& text, const QFont& font, const QColor& color);
// A label of a name of any length: it takes the room its row leaves and elides.
QLabel* overviewElidedLabel(const QString& text, const QFont& font, const QColor& color);
// A label of a name with no line limit: it wraps, inside a long word too.
QLabel* overviewWrappingLabel(const QString& text, const QFont& font, const QColor& color);
QFont overviewFigureFont(const QFont& base, qreal tracking);
StatDetailRow* overviewDetailRow(const std::string& leftLabel, const std::string& leftValue,
                                 const std::string& rightLabel, const std::string& rightValue);
// Shows the two pairs in `row` (the right value in teal).
void setOverviewDetail(StatDetailRow* row, const std::string& leftLabel, const std::string& leftValue,
                       const std::string& rightLabel, const std::string& rightValue);
// The comparison line under `column`'s figures; none without a comparison.
TrendComparisonLabel* addOverviewComparison(QVBoxLayout* column, const std::optional<TrendComparison>& comparison);

// A new text for a label made by `overviewLabel`, and its accessible name;
// a new colour for it. Both leave an unchanged label alone.
void setOverviewLabelText(QLabel* label, const QString& text);
void setOverviewLabelColor(QLabel* label, const QColor& color);

// The colour of one of the cards' three signal tones.
const QColor& overviewToneColor(overview::Tone tone);
// The colour of a correction rate (teal up to 3.0, yellow up to 8.0, orange above).
QColor correctionRateColor(double rate);

// A card's main figure, a `CountUpNumber` or, for a time, a `CountUpDuration`:
// given the figure font and filled top to bottom from white to white at 70 %.
void styleOverviewFigure(CountUpNumber* figure, const QFont& font);

// Whether a figure shown as `a` already shows `b` (two figures that are not
// numbers are the same).
bool sameOverviewFigure(double a, double b);

// An engine text as the cards show it.
inline QString overviewQText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tarnwick
