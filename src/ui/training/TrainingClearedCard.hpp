#pragma once

#include <QRectF>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "training/TrainingSnapshot.hpp"
#include "ui/training/TrainingCardPaint.hpp"

class QPainter;

namespace tarnwick {

// The Training tab's card when nothing is queued: that no high-impact drill
// waits, how many patterns graduated and hold, the chips of those due for a
// refresh and those holding, and a footer of two buttons ("Drill watchlist",
// "Refresh …"), widgets of the tab.
namespace TrainingClearedCard {

// The height of the footer's buttons.
inline constexpr qreal kFooterHeight = 34;

// Paints the card of `snapshot` into `card`; adds its texts to `regions` when given.
void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, const TrainingSnapshot& snapshot,
           TrainingCardTextRegions* regions);

}  // namespace TrainingClearedCard

}  // namespace tarnwick
