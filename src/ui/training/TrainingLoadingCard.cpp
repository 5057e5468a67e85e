#include "ui/training/TrainingLoadingCard.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick::TrainingLoadingCard {

using training_card_paint::chipWidth;
using training_card_paint::paintFocusCard;
using training_card_paint::paintLines;
using training_card_paint::paintMiniCard;

void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m,
           TrainingCardTextRegions* regions) {
    paintFocusCard(painter, card, tokens::teal(), true);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal top = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(QStringLiteral("Loading"));
    const QString caption = QStringLiteral("Preparing recommendations");
    const QRectF captionRect(left + chip + 12, top, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
    const QString headline = QStringLiteral("Training is reading your latest typing patterns.");
    const qreal headlineTop = top + 20 + m.cardSpacing;
    qreal y = paintLines(painter, left, headlineTop, width, headline, tokens::system18Regular(), tokens::white95(),
                         m.headlineLineLimit);
    const QString secondary = QStringLiteral("Focus targets will appear here as soon as the current snapshot is ready.");
    const qreal secondaryTop = y + m.cardSpacing;
    y = paintLines(painter, left, secondaryTop, width, secondary, tokens::system14Medium(), tokens::white60(),
                   m.bodyLineLimit, 3);
    // Two loading panels: a titled mini card each, with a short and a long bar.
    const qreal fillTop = y + m.cardSpacing;
    const qreal fillHeight = std::max<qreal>(60, card.bottom() - m.cardBottomPadding - fillTop);
    for (int i = 0; i < 2; ++i) {
        const QRectF panel(left + i * (m.miniCardFrequencyWidth + 12), fillTop, m.miniCardFrequencyWidth, fillHeight);
        if (panel.right() > left + width + 0.5) break;
        paintMiniCard(painter, panel, QStringLiteral("Loading"));
        const qreal barTop = panel.top() + 12 + 9 + 6 + 6;
        painter.fillPath(capsulePath(QRectF(panel.left() + 14, barTop, std::min(0.24 * m.cardWidth, 120.0), 18)),
                         tokens::white06());
        painter.fillPath(capsulePath(QRectF(panel.left() + 14, barTop + 18 + 8, panel.width() - 28, 10)),
                         tokens::white02());
    }
    if (regions) {
        regions->push_back({captionRect, caption});
        regions->push_back({QRectF(left, headlineTop, width, secondaryTop - headlineTop), headline});
        regions->push_back({QRectF(left, secondaryTop, width, y - secondaryTop), secondary});
    }
}

}  // namespace tarnwick::TrainingLoadingCard
