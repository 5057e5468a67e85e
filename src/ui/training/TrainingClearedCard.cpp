#include "ui/training/TrainingClearedCard.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick::TrainingClearedCard {

using training_card_paint::chipWidth;
using training_card_paint::counted;
using training_card_paint::grouped;
using training_card_paint::paintFocusCard;
using training_card_paint::paintLines;
using training_card_paint::paintMiniCard;

void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, const TrainingSnapshot& snapshot,
           TrainingCardTextRegions* regions) {
    const bool hasGraduations = !snapshot.graduated.empty();
    const auto chips = trainingGraduatedChips(snapshot.graduated, m.graduatedChipLimit);
    paintFocusCard(painter, card, tokens::teal(), false);
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    const qreal top = card.top() + m.cardTopPadding;
    const qreal chip = chipWidth(hasGraduations ? QStringLiteral("Mastery held") : QStringLiteral("Queue clear"));
    const QString caption =
        hasGraduations ? counted(qint64(snapshot.graduated.size()), QStringLiteral("graduation in 14 days"),
                                 QStringLiteral("graduations in 14 days"))
                       : QStringLiteral("No graduations yet");
    const QRectF captionRect(left + chip + 12, top, std::max<qreal>(0, width - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, caption.toUpper());
    const QString headline = QStringLiteral("No high-impact drills queued right now.");
    const qreal headlineTop = top + 20 + m.cardSpacing;
    qreal y = paintLines(painter, left, headlineTop, width, headline, tokens::system18Regular(), tokens::white95(),
                         m.headlineLineLimit);
    const QString explanation =
        hasGraduations ? QStringLiteral("We will surface a new target when a pattern is worth focused practice. Until "
                                        "then, keep what you have already fixed from drifting back.")
                       : QStringLiteral("Training will surface a target when a pattern has enough data and enough "
                                        "projected impact for focused practice.");
    const qreal explanationTop = y + 8;
    y = paintLines(painter, left, explanationTop, width, explanation, tokens::system14Medium(), tokens::white60(),
                   m.bodyLineLimit, 3);
    const qreal explanationBottom = y;
    y += m.cardSpacing;
    const qreal miniHeight = std::max<qreal>(110, card.bottom() - m.cardBottomPadding - kFooterHeight - 12 - y);
    constexpr qreal kFillSpacing = 12, kMiniInset = 14, kMiniContentTop = 34, kChipSpacing = 6;
    const qreal heldWidth = std::min(m.miniCardFrequencyWidth, width);
    const QRectF held(left, y, heldWidth, miniHeight);
    paintMiniCard(painter, held, QStringLiteral("Graduated, holding"));
    painter.setFont(tokens::mono32Medium());
    painter.setPen(tokens::white95());
    const QString heldCount = grouped(qlonglong(snapshot.graduated.size()));
    painter.drawText(held.adjusted(kMiniInset, 30, -kMiniInset, 0), Qt::AlignLeft | Qt::AlignTop, heldCount);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    const QString heldText = hasGraduations ? QStringLiteral("patterns mastered") : QStringLiteral("patterns tracked");
    painter.drawText(held.adjusted(kMiniInset, 74, -kMiniInset, 0), Qt::AlignLeft | Qt::AlignTop, heldText);

    const qreal dueLeft = left + heldWidth + kFillSpacing;
    const QRectF due(dueLeft, y, std::max<qreal>(0, left + width - dueLeft), miniHeight);
    paintMiniCard(painter, due, QStringLiteral("Due for refresh"));

    // The chips wrap in a flow of lines: due first, then holding, then the overflow tag.
    struct Chip {
        QString text;
        QColor color, fill;
    };
    std::vector<Chip> flow;
    for (const auto& pattern : chips.shownDue) {
        flow.push_back({QString::fromStdString(pattern.glyph), tokens::tealLight(), tokens::withOpacity(tokens::teal(), 0.16)});
    }
    for (const auto& pattern : chips.shownHolding) {
        flow.push_back({QString::fromStdString(pattern.glyph), tokens::white40(), tokens::white02()});
    }
    if (chips.hidden > 0) flow.push_back({QStringLiteral("+%1").arg(chips.hidden), tokens::white40(), tokens::white02()});
    painter.setFont(tokens::mono12Medium());
    const QFontMetricsF chipFont(tokens::mono12Medium());
    std::vector<TrainingFlowLayout::Item> items;
    for (const auto& chip : flow) items.push_back({chipFont.horizontalAdvance(chip.text) + 12, chipFont.height() + 4});
    const qreal flowWidth = std::max<qreal>(0, due.width() - 2 * kMiniInset);
    const auto placements = TrainingFlowLayout::place(items, flowWidth, kChipSpacing);
    const qreal flowTop = due.top() + kMiniContentTop;
    for (std::size_t i = 0; i < flow.size(); ++i) {
        const QRectF rect(due.left() + kMiniInset + placements[i].x, flowTop + placements[i].y, items[i].width,
                          items[i].height);
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter.fillPath(path, flow[i].fill);
        painter.setPen(QPen(tokens::white08(), 1));
        painter.drawPath(path);
        painter.setPen(flow[i].color);
        painter.drawText(rect, Qt::AlignCenter, flow[i].text);
    }
    const qreal flowHeight = TrainingFlowLayout::sizeThatFits(items, flowWidth, kChipSpacing).height;
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white25());
    const QString tally = QStringLiteral("%1 due · %2 holding").arg(chips.dueCount).arg(chips.holdingCount);
    painter.drawText(QRectF(due.left() + kMiniInset, flowTop + flowHeight + (items.empty() ? 0 : 8), flowWidth, 16),
                     Qt::AlignLeft, tally);
    // The watchlist and refresh buttons are children (syncChildren).
    if (regions) {
        QStringList chipTexts;
        for (const auto& chip : flow) chipTexts << chip.text;
        regions->push_back({captionRect, caption});
        regions->push_back({QRectF(left, headlineTop, width, explanationTop - headlineTop), headline});
        regions->push_back({QRectF(left, explanationTop, width, explanationBottom - explanationTop), explanation});
        regions->push_back({held, QStringLiteral("Graduated, holding: ") + heldCount + QLatin1Char(' ') + heldText});
        regions->push_back({due, QStringLiteral("Due for refresh: ") +
                                     (chipTexts.isEmpty() ? QString() : chipTexts.join(QStringLiteral(", ")) +
                                                                            QStringLiteral(", ")) +
                                     tally});
    }
}

}  // namespace tarnwick::TrainingClearedCard
