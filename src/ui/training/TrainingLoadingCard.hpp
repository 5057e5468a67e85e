#pragma once

#include <QRectF>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "ui/training/TrainingCardPaint.hpp"

class QPainter;

namespace tarnwick {

// The Training tab's card before its first snapshot: a dashed teal card that
// says the recommendations are being prepared, above two loading panels.
namespace TrainingLoadingCard {

// Paints the card into `card`; adds its texts to `regions` when given.
void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m,
           TrainingCardTextRegions* regions);

}  // namespace TrainingLoadingCard

}  // namespace tarnwick
