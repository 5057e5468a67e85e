#pragma once

// What the Training tab's cards paint with: wrapped text, the focus card's
// surface, the titled mini cards inside it, counts in one grouping, and the
// texts each card hands back for its accessible labels.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

namespace tarnwick {

// A painted text of a card and where it is, for its accessible label.
struct TrainingCardTextRegion {
    QRectF rect;
    QString text;
};
using TrainingCardTextRegions = std::vector<TrainingCardTextRegion>;

namespace training_card_paint {

// The inset of a mini card's content and the block its title takes above it
// (top inset, title, gap to the content).
inline constexpr qreal kMiniInset = 14;
inline constexpr qreal kMiniTitleBlock = 12 + 9 + 10;

// Wrapped text in at most `maxLines` lines from `top`, the last one elided; returns the bottom.
qreal paintLines(QPainter& painter, qreal left, qreal top, qreal width, const QString& text, const QFont& font,
                 const QColor& color, int maxLines, qreal lineSpacing = 0);

// How many lines `text` wraps to in `width`.
int lineCount(const QString& text, const QFont& font, qreal width);

// Counts read the same whatever the user's locale.
QString grouped(std::int64_t value);

// "1 day", "2 days": a count with its noun in the singular for one.
QString counted(qint64 count, const QString& one, const QString& many);

// The width a header chip of `title` takes: its padding, dot, spacing and upper-cased title.
qreal chipWidth(const QString& title);

// The focus card: a tinted fill, a glow of the accent from the top-right corner and a thin outline.
void paintFocusCard(QPainter& painter, const QRectF& rect, const QColor& accent, bool dashed);

// A mini card inside the focus card: a faint rounded fill with its title upper-cased at the top.
void paintMiniCard(QPainter& painter, const QRectF& rect, const QString& title);

}  // namespace training_card_paint

}  // namespace tarnwick
