#include "ui/results/ResultsSpeedCard.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/results/ResultsPaint.hpp"
#include "ui/results/ResultsSparkline.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick::ResultsSpeedCard {

using results_paint::paintGlassCard;
using results_paint::paintText;
using results_paint::spaced;
using results_paint::toQString;

void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    paintGlassCard(painter, rect);
    const QRectF inner = rect.adjusted(14, 12, -14, -12);
    paintText(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), spaced(tokens::system10Semibold(), 1),
              tokens::white40(), toQString(inputs.config.speedCardTitle).toUpper());
    const QFont caption = spaced(tokens::system9Medium(), 0.72);
    const QFont number = tokens::mono20Bold();
    const auto valueGradient = [](const QRectF& box) {
        QLinearGradient fill(0, box.top(), 0, box.bottom());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, tokens::white70());
        return QBrush(fill);
    };
    qreal x = inner.left();
    const qreal captionTop = inner.top() + 22;
    const QRectF numberBox(0, captionTop + 14, 0, 28);
    const auto column = [&](const QString& title, const QString& value,
                            const std::optional<TrainingResultsFigures::WPMChange>& change) {
        paintText(painter, QRectF(x, captionTop, 80, 12), caption, tokens::white35(), title);
        const QRectF box(x, numberBox.top(), QFontMetricsF(number).horizontalAdvance(value) + 2, numberBox.height());
        painter.setFont(number);
        painter.setPen(QPen(valueGradient(box), 1));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, value);
        qreal right = box.right();
        if (change) {
            const QFont changeFont = tokens::system10Semibold();
            const QString text = toQString(change->text);
            const QRectF changeBox(right + 4, box.top() + 4, QFontMetricsF(changeFont).horizontalAdvance(text) + 2,
                                   box.height() - 4);
            paintText(painter, changeBox, changeFont, change->up ? tokens::green() : tokens::yellow(), text);
            right = changeBox.right();
        }
        x = std::max(right, x + QFontMetricsF(caption).horizontalAdvance(title)) + 24;
    };
    const QString countedWPM = QString::number(static_cast<long long>(std::trunc(inputs.countedWPM)));
    if (inputs.config.showKeyBreakdown) {
        column(QStringLiteral("WPM"), countedWPM,
               TrainingResultsFigures::wpmChangeText(inputs.result.wpm, inputs.lastSession));
    }
    column(QStringLiteral("TIME"), toQString(formatCompactDuration(inputs.result.timeSeconds)), std::nullopt);
    if (inputs.config.showPartialWPM) column(QStringLiteral("~WPM"), countedWPM, std::nullopt);

    if (!inputs.config.showSparkline || inputs.perWordWPMs.size() < 3) return;
    const auto [low, high] = std::minmax_element(inputs.perWordWPMs.begin(), inputs.perWordWPMs.end());
    const auto minimum = static_cast<long long>(std::trunc(*low));
    const auto maximum = static_cast<long long>(std::trunc(*high));
    const QFont small = tokens::mono7Medium();
    const qreal labelHeight = 10;
    const QRectF minLabel(inner.left(), inner.bottom() - labelHeight, inner.width(), labelHeight);
    const QRectF chart(inner.left(), minLabel.top() - 2 - 20, inner.width(), 20);
    const QRectF maxLabel(inner.left(), chart.top() - 2 - labelHeight, inner.width(), labelHeight);
    paintText(painter, maxLabel, small, tokens::white25(), QString::number(maximum));
    paintText(painter, maxLabel, small, tokens::white25(),
              toQString(TrainingResultsFigures::rhythmStabilityLabel(inputs.result.consistencyCV)),
              Qt::AlignRight | Qt::AlignVCenter);
    paintText(painter, minLabel, small, tokens::white25(), QStringLiteral("%1 WPM").arg(minimum));
    paintResultsSparkline(painter, chart, inputs.perWordWPMs);
}

}  // namespace tarnwick::ResultsSpeedCard
