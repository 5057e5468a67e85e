#pragma once

#include <QRectF>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "ui/training/TrainingCardPaint.hpp"

class QPainter;

namespace tarnwick {

// The Training tab's card during the first five days: the day of the
// baseline, its progress bar, what is known so far today, what the tab
// watches for, and the hint to keep typing normally (a pill, no button).
namespace TrainingBaselineCard {

// Paints the card into `card` at `daysCollected` of five; adds its texts to `regions` when given.
void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, int daysCollected,
           TrainingCardTextRegions* regions);

}  // namespace TrainingBaselineCard

}  // namespace tarnwick
