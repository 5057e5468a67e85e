#pragma once

#include <QPainterPath>
#include <QWidget>

#include <optional>

#include "vocabulary/BigramMovementType.hpp"

class QPainter;

namespace tarnwick {

// The glyph and arrowhead of a movement as painter paths in the 96 x 56 box.
QPainterPath movementGlyphPath(BigramMovementType type);
QPainterPath movementArrowheadPath(BigramMovementType type);
QColor movementColor(BigramMovementType type);

// The movement between the two keys of a pair in a fixed 96 x 56 box: a faint
// track, a solid stroke grown to `progress` (0 to 1, clamped), and the
// arrowhead once complete. With reduced motion the finished figure shows at
// once. The owner animates by changing `progress`.
class MovementConnectorView final : public QWidget {
    Q_OBJECT
public:
    MovementConnectorView(BigramMovementType type, double progress, QWidget* parent = nullptr);

    void setType(BigramMovementType type);
    void setProgress(double progress);
    BigramMovementType type() const { return type_; }
    double progress() const { return progress_; }
    // none: the desktop's reduced-motion setting.
    void setReduceMotion(std::optional<bool> reduce);
    bool reduceMotion() const;

    // The faint track's opacity of a type.
    static double trackOpacity(BigramMovementType type);
    // Paints the figure with the box's top-left corner at the painter's origin.
    static void paint(QPainter& painter, BigramMovementType type, double progress, bool reduceMotion);

    QSize sizeHint() const override { return QSize(96, 56); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BigramMovementType type_;
    double progress_;
    std::optional<bool> reduceMotion_;
};

}  // namespace tarnwick
