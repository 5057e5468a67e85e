#pragma once

#include <QRectF>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "training/TrainingSnapshot.hpp"
#include "ui/training/TrainingCardPaint.hpp"

class QPainter;

namespace tarnwick {

// The Training tab's card of a watchlist pattern, one too rare to be today's
// focus: its glyph and verdict, how often it shows up and fails, its
// frequency beside why it is watchlisted, and the yellow "Drill watchlist"
// button (a widget of the tab) across the foot.
namespace TrainingWatchlistCard {

// Paints the card of `pattern` into `card`, its mini cards ending above
// `button`; adds its texts to `regions` when given.
void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, const WatchlistPattern& pattern,
           const QRectF& button, TrainingCardTextRegions* regions);

}  // namespace TrainingWatchlistCard

}  // namespace tarnwick
