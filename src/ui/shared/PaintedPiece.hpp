#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace tarnwick {

// A part of a screen that the screen paints, as a widget of its own so that a
// holder such as `FadeSlideIn` can fade and move it. The mouse passes through
// it to what lies below. `paint` gets the piece's rectangle less `margin` on
// every side: room for the outline of a card drawn on its edge.
class PaintedPiece final : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;

    explicit PaintedPiece(Paint paint, int margin = 0, QWidget* parent = nullptr);

    // The geometry that shows `painted` (a rectangle of the parent) with the margin around it.
    QRect geometryFor(const QRectF& painted) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint paint_;
    int margin_;
};

}  // namespace tarnwick
