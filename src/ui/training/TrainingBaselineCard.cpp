#include "ui/training/TrainingBaselineCard.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "training/TrainingSnapshot.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/training/TrainingFocusViews.hpp"

namespace tarnwick::TrainingBaselineCard {

using training_card_paint::chipWidth;
using training_card_paint::counted;
using training_card_paint::paintFocusCard;
using training_card_paint::paintLines;
using training_card_paint::paintMiniCard;

void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, int daysCollected,
           TrainingCardTextRegions* regions) {
    const auto progress = trainingBaselineProgress(daysCollected);
    paintFocusCard(painter, card, tokens::teal(), true);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal top = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(QStringLiteral("Collecting baseline"));
    const QString day = QStringLiteral("Day %1 of 5").arg(daysCollected);
    const QRectF dayRect(left + chip + 12, top, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(dayRect, Qt::AlignLeft | Qt::AlignVCenter, day.toUpper());
    const QString headline =
        QStringLiteral("We need a few more days of your real typing before we can rank what to fix.");
    const qreal headlineTop = top + 20 + m.cardSpacing;
    qreal y = paintLines(painter, left, headlineTop, width, headline, tokens::system18Regular(), tokens::white95(),
                         m.headlineLineLimit);
    y += m.cardSpacing;
    const qreal progressTop = y;
    painter.fillPath(capsulePath(QRectF(left, y, width, 6)), tokens::white06());
    if (progress.progress > 0) {
        QLinearGradient gradient(left, 0, left + width * progress.progress, 0);
        gradient.setColorAt(0, tokens::teal());
        gradient.setColorAt(1, tokens::tealLight());
        painter.fillPath(capsulePath(QRectF(left, y, width * progress.progress, 6)), gradient);
    }
    y += 6 + 8;
    const QString collected = counted(daysCollected, QStringLiteral("day collected"), QStringLiteral("days collected"));
    const QString remaining =
        counted(progress.daysRemaining, QStringLiteral("day remaining"), QStringLiteral("days remaining"));
    const qreal countHeight = QFontMetricsF(tokens::mono10Medium()).height();
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(left, y, width, countHeight), Qt::AlignLeft | Qt::AlignVCenter, collected);
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(left, y, width, countHeight), Qt::AlignRight | Qt::AlignVCenter, remaining);
    y += countHeight + m.cardSpacing;

    // The hint pill at the foot: a keyboard and the advice; it is no button.
    const QString hint = QStringLiteral("Keep typing normally");
    const QFontMetricsF hintMetrics(tokens::system12Semibold());
    const qreal symbol = symbolSide(tokens::system10Medium());
    const qreal pillWidth = 12 + symbol + 8 + hintMetrics.horizontalAdvance(hint) + 12;
    const qreal pillHeight = std::ceil(std::max(hintMetrics.height(), symbol) + 16);
    const QRectF pill(left + width - pillWidth, card.bottom() - m.cardBottomPadding - pillHeight, pillWidth, pillHeight);

    const qreal miniHeight = std::max<qreal>(96, pill.top() - m.cardSpacing - y);
    const qreal todayWidth = std::min(width, m.miniCardFrequencyWidth);
    const QRectF today(left, y, todayWidth, miniHeight);
    paintMiniCard(painter, today, QStringLiteral("So far today"));
    const QRectF todayContent = today.adjusted(14, 12 + 9 + 10, -14, -12);
    const QString collecting = QStringLiteral("Collecting");
    const QFont collectingFont = fontShrunkToFit(tokens::mono32Medium(), collecting, todayContent.width(), 0.65);
    const QFontMetricsF collectingMetrics(collectingFont);
    painter.setFont(collectingFont);
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(todayContent.left(), todayContent.top(), todayContent.width(), collectingMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, collecting);
    const QString settling = QStringLiteral("words and accuracy are still settling");
    paintLines(painter, todayContent.left(), todayContent.top() + collectingMetrics.height() + 4, todayContent.width(),
               settling, tokens::mono10Medium(), tokens::white40(), 2);
    const QRectF watching(today.right() + 12, y, std::max<qreal>(0, left + width - today.right() - 12), miniHeight);
    const QString watchingText = QStringLiteral(
        "Patterns that show up often and fail often. Until we see at least five days, anything surfaced here would be "
        "noise from a small sample.");
    if (watching.width() > 40) {
        paintMiniCard(painter, watching, QStringLiteral("What we are watching for"));
        const QRectF body = watching.adjusted(14, 12 + 9 + 10, -14, -12);
        const QFontMetricsF bodyMetrics(tokens::system12p5Regular());
        paintLines(painter, body.left(), body.top(), body.width(), watchingText, tokens::system12p5Regular(),
                   tokens::white60(), std::max(1, int((body.height() + 3) / (bodyMetrics.height() + 3))), 3);
    }

    const QPainterPath pillPath = continuousRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(pillPath, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(pillPath);
    paintSymbol(painter, QRectF(pill.left() + 12, pill.center().y() - symbol / 2, symbol, symbol), "keyboard",
                tokens::white60());
    painter.setFont(tokens::system12Semibold());
    painter.setPen(tokens::white60());
    painter.drawText(QRectF(pill.left() + 12 + symbol + 8, pill.top(), pill.width() - 24 - symbol - 8, pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, hint);
    if (regions) {
        regions->push_back({dayRect, day});
        regions->push_back({QRectF(left, headlineTop, width, progressTop - headlineTop), headline});
        regions->push_back({QRectF(left, progressTop, width, today.top() - progressTop),
                            collected + QStringLiteral(", ") + remaining});
        regions->push_back({today, QStringLiteral("So far today: ") + collecting + QStringLiteral(", ") + settling});
        if (watching.width() > 40) {
            regions->push_back({watching, QStringLiteral("What we are watching for: ") + watchingText});
        }
        regions->push_back({pill, hint});
    }
}

}  // namespace tarnwick::TrainingBaselineCard
