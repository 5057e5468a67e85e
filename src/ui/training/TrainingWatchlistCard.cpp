#include "ui/training/TrainingWatchlistCard.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/training/TrainingFocusViews.hpp"

namespace tarnwick::TrainingWatchlistCard {

using training_card_paint::chipWidth;
using training_card_paint::paintFocusCard;
using training_card_paint::paintLines;
using training_card_paint::paintMiniCard;

void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, const WatchlistPattern& pattern,
           const QRectF& button, TrainingCardTextRegions* regions) {
    const QColor accent = tokens::yellow();
    paintFocusCard(painter, card, accent, false);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    qreal y = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(QStringLiteral("Watchlist pattern"));
    const QString caption = QStringLiteral("Not today's main focus");
    const QRectF captionRect(left + chip + 12, y, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
    y += 20 + m.cardSpacing;

    // The glyph beside its verdict when both fit on one line, else above it.
    const qreal headlineTop = y;
    const QString glyph = QString::fromStdString(pattern.glyph);
    const QString verdict = QString::fromStdString(watchlistVerdict(pattern.rate));
    const QFont glyphFont = fontShrunkToFit(tokens::mono38Light(), glyph, width, 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    const qreal glyphWidth = glyphMetrics.horizontalAdvance(glyph);
    const qreal verdictRoom = width - glyphWidth - 16;
    const QFont verdictFont = fontShrunkToFit(tokens::system18Regular(), verdict, std::max<qreal>(1, verdictRoom), 0.8);
    painter.setFont(glyphFont);
    painter.setPen(accent);
    if (QFontMetricsF(verdictFont).horizontalAdvance(verdict) <= verdictRoom) {
        painter.drawText(QRectF(left, y, glyphWidth, glyphMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
        const QFontMetricsF verdictMetrics(verdictFont);
        // On the glyph's baseline.
        const qreal baseline = y + (glyphMetrics.height() + glyphMetrics.ascent() - glyphMetrics.descent()) / 2;
        painter.setFont(verdictFont);
        painter.setPen(tokens::white95());
        painter.drawText(QPointF(left + glyphWidth + 16, baseline), verdict);
        y += glyphMetrics.height();
    } else {
        painter.drawText(QRectF(left, y, width, glyphMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         glyphMetrics.elidedText(glyph, Qt::ElideMiddle, width));
        y += glyphMetrics.height() + 8;
        y = paintLines(painter, left, y, width, verdict, tokens::system18Regular(), tokens::white95(),
                       m.headlineLineLimit);
    }
    y += m.cardSpacing;

    const qreal sentenceTop = y;
    const QString count = QString::fromStdString(formatCompactCount(static_cast<double>(pattern.count)));
    const QString sentence = glyph + QStringLiteral(" shows up ") + count +
                             QStringLiteral(" times in 14 days with a ") + QString::asprintf("%.0f", pattern.rate) +
                             QStringLiteral("% error rate. It is too rare to drag overall speed, common enough to "
                                            "feel distracting.");
    y = paintLines(painter, left, y, width, sentence, tokens::system14Medium(), tokens::white60(), m.bodyLineLimit, 3);
    const qreal sentenceBottom = y;
    y += m.cardSpacing;

    const qreal fillHeight = std::max<qreal>(96, button.top() - m.cardSpacing - y);
    const QRectF frequency(left, y, std::min(width, m.miniCardFrequencyWidth), fillHeight);
    paintMiniCard(painter, frequency, QStringLiteral("Frequency"));
    const QRectF content = frequency.adjusted(14, 12 + 9 + 6, -14, -12);
    const QFont countFont = fontShrunkToFit(tokens::mono32Medium(), count, content.width(), 0.65);
    painter.setFont(countFont);
    painter.setPen(accent);
    const qreal countHeight = QFontMetricsF(countFont).height();
    painter.drawText(QRectF(content.left(), content.top(), content.width(), countHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     count);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    const qreal small = QFontMetricsF(tokens::mono10Medium()).height();
    painter.drawText(QRectF(content.left(), content.top() + countHeight + 4, content.width(), small),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("last 14 days"));
    // Truncated here, rounded in the sentence; a rate that is not a number shows as 0.
    const double truncated = std::isfinite(pattern.rate) ? std::trunc(std::clamp(pattern.rate, -1e9, 1e9)) : 0;
    const QString missText = QString::number(static_cast<long long>(truncated)) + QStringLiteral("% miss rate");
    painter.setFont(fontShrunkToFit(tokens::mono10Medium(), missText, content.width(), 0.8));
    painter.setPen(accent);
    painter.drawText(QRectF(content.left(), content.top() + countHeight + 4 + small + 6, content.width(), small),
                     Qt::AlignLeft | Qt::AlignVCenter, missText);

    const QRectF why(frequency.right() + 12, y, std::max<qreal>(0, left + width - frequency.right() - 12), fillHeight);
    const QString reason = QString::fromStdString(pattern.watchlistReason);
    if (why.width() > 40) {
        paintMiniCard(painter, why, QStringLiteral("Why it is watchlisted"));
        const QFontMetricsF reasonMetrics(tokens::system12p5Regular());
        const int lines = std::max(1, int((why.height() - 12 - 9 - 6 - 12) / (reasonMetrics.height() + 3)));
        paintLines(painter, why.left() + 14, why.top() + 12 + 9 + 6 + 6, why.width() - 28, reason,
                   tokens::system12p5Regular(), tokens::white60(), lines, 3);
    }
    // The drill button is a child (syncChildren).
    if (regions) {
        regions->push_back({captionRect, caption});
        regions->push_back({QRectF(left, headlineTop, width, sentenceTop - headlineTop),
                            glyph + QStringLiteral(", ") + verdict});
        regions->push_back({QRectF(left, sentenceTop, width, sentenceBottom - sentenceTop), sentence});
        regions->push_back({frequency, QStringLiteral("Frequency: ") + count + QStringLiteral(", last 14 days, ") +
                                           missText});
        if (why.width() > 40) regions->push_back({why, QStringLiteral("Why it is watchlisted: ") + reason});
    }
}

}  // namespace tarnwick::TrainingWatchlistCard
