#include "ui/results/ResultsAccuracyCard.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "ui/results/ResultsPaint.hpp"
#include "ui/results/ResultsSparkline.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/SpeedGaugeView.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick::ResultsAccuracyCard {

using results_paint::measuredText;
using results_paint::mono;
using results_paint::paintGlassCard;
using results_paint::paintGradientText;
using results_paint::paintText;
using results_paint::percentText;
using results_paint::spaced;
using results_paint::systemFont;
using results_paint::textWidth;
using results_paint::toQString;
using results_paint::toneColor;

namespace {

// Each section paints from the top of `area` and returns the height it used.

qreal paintKeyBreakdown(QPainter& painter, const QRectF& area, TargetAccuracyMeasures::AccuracySection section,
                        const Inputs& inputs) {
    if (section == TargetAccuracyMeasures::AccuracySection::singleKey) {
        const auto row = TargetAccuracyMeasures::singleKeyRow(inputs.result);
        const QFont keyFont = mono(16, QFont::Bold);
        const QString key = toQString(row.key);
        const qreal keyWidth = std::max<qreal>(20, textWidth(keyFont, key));
        paintText(painter, QRectF(area.left(), area.top(), keyWidth, 20), keyFont, tokens::white90(), key);
        paintText(painter, QRectF(area.left() + keyWidth + 12, area.top(), area.width() - keyWidth - 12, 20),
                  mono(13, QFont::Normal), row.attempts >= 1 ? tokens::white80() : tokens::white40(),
                  measuredText(row.accuracy, row.attempts));
        if (row.attempts >= 1) {
            inputs.addHoverRow(painter, QRectF(area.left(), area.top(), area.width(), 20), row.key, row.accuracy, false);
        }
        qreal y = area.top() + 20 + 8;
        const auto statLine = [&](const QString& label, const QString& value) {
            paintText(painter, QRectF(area.left(), y, area.width(), 13), mono(10, QFont::Normal), tokens::white30(), label);
            paintText(painter, QRectF(area.left(), y, area.width(), 13), mono(10, QFont::DemiBold), tokens::white55(),
                      value, Qt::AlignRight | Qt::AlignVCenter);
            y += 13 + 2;
        };
        if (row.slowestMs) statLine(QStringLiteral("hesitation"), QStringLiteral("%1ms").arg(*row.slowestMs));
        if (row.errors >= 1) statLine(QStringLiteral("errors"), QString::number(row.errors));
        if (row.attempts >= 1) statLine(QStringLiteral("attempts"), QString::number(row.attempts));
        return y - area.top() - 2;
    }
    qreal y = area.top();
    for (const auto& row : TargetAccuracyMeasures::multiKeyRows(inputs.result)) {
        const QFont keyFont = mono(14, QFont::Bold);
        const QString key = toQString(row.key);
        const qreal keyWidth = std::max<qreal>(16, textWidth(keyFont, key));
        paintText(painter, QRectF(area.left(), y, keyWidth, 18), keyFont, tokens::white90(), key);
        paintText(painter, QRectF(area.left() + keyWidth + 8, y, 100, 18), mono(12, QFont::Normal),
                  row.attempts >= 1 ? toneColor(TargetAccuracyMeasures::accuracyTone(row.accuracy))
                                    : tokens::white40(),
                  measuredText(row.accuracy, row.attempts));
        if (row.attempts >= 1) {
            inputs.addHoverRow(painter, QRectF(area.left(), y, area.width(), 18), row.key, row.accuracy, false);
        }
        qreal right = area.right();
        const QFont small = mono(10, QFont::Normal);
        if (row.errors >= 1) {
            const QString text = QStringLiteral("%1 err").arg(row.errors);
            paintText(painter, QRectF(right - textWidth(small, text), y, textWidth(small, text) + 1, 18), small,
                      tokens::yellow(), text);
            right -= textWidth(small, text) + 8;
        }
        if (row.slowestMs) {
            const QString text = QStringLiteral("%1ms").arg(*row.slowestMs);
            paintText(painter, QRectF(right - textWidth(small, text), y, textWidth(small, text) + 1, 18), small,
                      tokens::white35(), text);
        }
        y += 18 + 4;
    }
    return std::max<qreal>(0, y - area.top() - 4);
}

qreal paintPairBreakdown(QPainter& painter, const QRectF& area, const Inputs& inputs) {
    const auto rows = TargetAccuracyMeasures::pairRows(inputs.result, inputs.diagnosis);
    if (rows.empty()) {
        paintText(painter, QRectF(area.left(), area.top(), area.width(), 18), systemFont(14, QFont::Medium),
                  tokens::white40(), QStringLiteral("Not enough target data."));
        return 18;
    }
    qreal y = area.top();
    for (const auto& row : rows) {
        const QFont labelFont = mono(14, QFont::Bold);
        const QString label = toQString(row.label);
        const qreal labelWidth = std::max<qreal>(54, textWidth(labelFont, label));
        paintText(painter, QRectF(area.left(), y, labelWidth, 18), labelFont, tokens::white90(), label);
        paintText(painter, QRectF(area.left() + labelWidth + 8, y, 100, 18), mono(12, QFont::Normal),
                  row.attempts >= 1 ? toneColor(TargetAccuracyMeasures::accuracyTone(row.accuracy))
                                    : tokens::white40(),
                  measuredText(row.accuracy, row.attempts));
        paintText(painter, QRectF(area.left(), y, area.width(), 18), mono(10, QFont::Normal), tokens::white35(),
                  QStringLiteral("%1 attempts").arg(row.attempts), Qt::AlignRight | Qt::AlignVCenter);
        y += 18 + 4;
    }
    return y - area.top() - 4;
}

qreal paintWordBreakdown(QPainter& painter, const QRectF& area, const Inputs& inputs) {
    qreal y = area.top();
    const QFont wordFont = mono(13, QFont::Bold);
    const QFont valueFont = mono(13, QFont::Normal);
    for (const auto& row : TargetAccuracyMeasures::wordRows(inputs.result)) {
        const QString value = percentText(row.accuracy);
        const qreal valueWidth = textWidth(valueFont, value) + 2;
        paintText(painter, QRectF(area.left(), y, area.width() - valueWidth - 8, 17), wordFont, tokens::white90(),
                  QFontMetricsF(wordFont).elidedText(toQString(row.word), Qt::ElideRight, area.width() - valueWidth - 8));
        paintText(painter, QRectF(area.right() - valueWidth, y, valueWidth, 17), valueFont,
                  toneColor(TargetAccuracyMeasures::accuracyTone(row.accuracy)), value, Qt::AlignRight | Qt::AlignVCenter);
        inputs.addHoverRow(painter, QRectF(area.left(), y, area.width(), 17), row.word, row.accuracy, true);
        y += 17 + 6;
    }
    return std::max<qreal>(0, y - area.top() - 6);
}

qreal paintSpeedSection(QPainter& painter, const QRectF& area, TargetAccuracyMeasures::AccuracySection section,
                        const Inputs& inputs) {
    using TargetAccuracyMeasures::AccuracySection;
    const DrillResult& result = inputs.result;
    const QString wpm = QString::number(static_cast<long long>(std::trunc(result.wpm)));
    switch (section) {
        case AccuracySection::speedCap: {
            const auto line = TargetAccuracyMeasures::speedCapLine(result.wpm);
            const QColor color = line.under ? tokens::teal() : tokens::yellow();
            const QFont font = systemFont(14, QFont::Medium);
            const qreal side = symbolSide(font);
            paintSymbol(painter, QRectF(area.left(), area.top() + (18 - side) / 2, side, side),
                        line.under ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", color);
            paintText(painter, QRectF(area.left() + side + 6, area.top(), area.width() - side - 6, 18), font, color,
                      QFontMetricsF(font).elidedText(toQString(line.text), Qt::ElideRight, area.width() - side - 6));
            return 18;
        }
        case AccuracySection::speedLadder: {
            paintText(painter, QRectF(area.left(), area.top(), area.width(), 18), systemFont(14, QFont::Medium),
                      tokens::white60(), toQString(TargetAccuracyMeasures::speedLadderWordsText(result)));
            SpeedGaugeView& gauge = inputs.speedGauge();
            const auto range = TargetAccuracyMeasures::speedLadderGaugeRange(result.wpm);
            gauge.setValues(result.wpm, range.minWpm, range.maxWpm);
            const QSize size(static_cast<int>(area.width()), gauge.sizeHint().height());
            gauge.resize(size);
            const QPointF at(area.left(), area.top() + 18 + 6);
            painter.save();
            painter.translate(at);
            gauge.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.restore();
            return 18 + 6 + size.height();
        }
        case AccuracySection::rhythmAverage: {
            paintGradientText(painter, area.topLeft(), 26, mono(20, QFont::Bold), wpm + QStringLiteral(" WPM avg"));
            if (inputs.perWordWPMs.size() < 3) return 26;
            paintResultsSparkline(painter, QRectF(area.left(), area.top() + 26 + 4, area.width(), 24), inputs.perWordWPMs);
            return 26 + 4 + 24;
        }
        case AccuracySection::startingSpeed:
            paintGradientText(painter, area.topLeft(), 26, mono(20, QFont::Bold), wpm + QStringLiteral(" WPM"));
            paintText(painter, QRectF(area.left(), area.top() + 26 + 4, area.width(), 13), systemFont(10, QFont::Medium),
                      tokens::white40(), QStringLiteral("Your starting speed"));
            return 26 + 4 + 13;
        default:
            return 0;
    }
}

qreal paintPartialAccuracy(QPainter& painter, const QRectF& area, const Inputs& inputs) {
    paintText(painter, QRectF(area.left(), area.top(), area.width(), 12), spaced(systemFont(9, QFont::Medium), 0.72),
              tokens::white35(), QStringLiteral("PARTIAL"));
    const qreal top = area.top() + 12 + 2;
    const QFont numberFont = mono(20, QFont::Bold);
    const QFont percentFont = mono(16, QFont::DemiBold);
    const QString number = QStringLiteral("~%1").arg(static_cast<long long>(std::trunc(inputs.result.accuracy)));
    // Both sit on the first text baseline: bottom-aligned boxes of their own ascent plus the larger descent.
    const qreal descent = std::max(QFontMetricsF(numberFont).descent(), QFontMetricsF(percentFont).descent());
    const qreal baseline = top + QFontMetricsF(numberFont).ascent();
    const qreal right = paintGradientText(painter, QPointF(area.left(), top), baseline + descent - top, numberFont, number);
    const qreal percentTop = baseline - QFontMetricsF(percentFont).ascent();
    paintGradientText(painter, QPointF(right + 2, percentTop), baseline + descent - percentTop, percentFont,
                      QStringLiteral("%"), 0.5);
    return baseline + descent - area.top();
}

}  // namespace

void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    using TargetAccuracyMeasures::AccuracySection;
    paintGlassCard(painter, rect);
    const QRectF inner = rect.adjusted(14, 12, -14, -12);
    paintText(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), spaced(tokens::system10Semibold(), 1),
              tokens::white40(), toQString(TargetAccuracyMeasures::accuracyCardTitle(inputs.config.showKeyBreakdown)));
    const auto section = TargetAccuracyMeasures::accuracySection(inputs.result, inputs.config.showKeyBreakdown,
                                                                 inputs.config.showPartialAccuracy);
    QRectF area(inner.left(), inner.top() + 14 + 8, inner.width(), inner.bottom() - inner.top() - 22);
    painter.save();
    painter.setClipRect(rect.adjusted(1, 1, -1, -1));
    switch (section) {
        case AccuracySection::notEnoughData:
            paintText(painter, QRectF(area.left(), area.top(), area.width(), 18), systemFont(13, QFont::Medium),
                      tokens::white40(), QStringLiteral("Not enough data to measure."));
            painter.restore();
            return;
        case AccuracySection::partial:
            paintPartialAccuracy(painter, area, inputs);
            painter.restore();
            return;
        case AccuracySection::singleKey:
        case AccuracySection::keyList:
            area.setTop(area.top() + paintKeyBreakdown(painter, area, section, inputs));
            break;
        case AccuracySection::pairs:
            area.setTop(area.top() + paintPairBreakdown(painter, area, inputs));
            break;
        case AccuracySection::words:
            area.setTop(area.top() + paintWordBreakdown(painter, area, inputs));
            break;
        default:
            area.setTop(area.top() + paintSpeedSection(painter, area, section, inputs));
            break;
    }
    const QFont lineFont = systemFont(10, QFont::Medium);
    if (const auto transfer = TargetAccuracyMeasures::transferLine(inputs.result, inputs.diagnosis)) {
        area.setTop(area.top() + 8 + 4);
        paintText(painter, QRectF(area.left(), area.top(), area.width(), 13), lineFont, tokens::white60(),
                  QFontMetricsF(lineFont).elidedText(toQString(*transfer), Qt::ElideRight, area.width()));
        area.setTop(area.top() + 13);
    }
    if (const auto weekly = TargetAccuracyMeasures::weeklyDeltaLine(inputs.diagnosis, inputs.weeklyDelta)) {
        area.setTop(area.top() + 8);
        paintText(painter, QRectF(area.left(), area.top(), area.width(), 13), lineFont, tokens::white40(),
                  QFontMetricsF(lineFont).elidedText(toQString(*weekly), Qt::ElideRight, area.width()));
    }
    painter.restore();
}

}  // namespace tarnwick::ResultsAccuracyCard
