#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "training/TrainingFocusMistypePair.hpp"
#include "training/TrainingSnapshot.hpp"
#include "ui/training/TrainingCardPaint.hpp"

class QPainter;

namespace tarnwick {

// The Training tab's card of a focus target: its kind chip and rank, the glyph
// with how often it goes wrong, the real-world impact (the 14-day misses and
// the recent mistypes) beside what the drill helps with, and the drill button
// at its foot. The chip, the drill button, a key move's movement card and the
// "+N more" mistypes button are widgets of the tab, placed where this says.
namespace TrainingTargetCard {

// The header chip's title and colour of a target's kind.
QString chipTitle(TrainingFocusTarget::Kind kind);
QColor chipColor(TrainingFocusTarget::Kind kind);

// The card's areas within `card`.
struct Geometry {
    QRectF header, headline, impact, help, button;
    bool stackedHeadline = false;  // the figure under the glyph, not beside it
};
Geometry geometry(const QRectF& card, const TrainingFocusLayoutMetrics& m, const TrainingFocusTarget& target);

// What the card shows of `target`; borrowed for the paint.
struct Content {
    const TrainingFocusTarget& target;
    std::size_t targetCount = 0;                          // the targets ranked, for "Rank 2 of 5"
    std::vector<TrainingFocusMistypePair> mistypePairs;  // the target's recent mistypes, as stored
    bool showsMovementCard = false;                      // the help column holds the tab's movement card
};

// Paints the card into `card`; adds its texts to `regions` when given.
void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, const Content& content,
           TrainingCardTextRegions* regions);

// The recent mistypes the impact column lists and, when some do not fit,
// where the "+N more" button goes; none before the target was typed or
// without mistypes.
struct MistypeLayout {
    VisibleMistypeRows rows;
    QRectF overflow;  // empty when every row shows
};
std::optional<MistypeLayout> mistypeLayout(const QRectF& card, const TrainingFocusLayoutMetrics& m,
                                           const TrainingFocusTarget& target,
                                           const std::vector<TrainingFocusMistypePair>& mistypePairs);

}  // namespace TrainingTargetCard

}  // namespace tarnwick
