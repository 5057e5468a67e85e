#include "ui/shared/PaintedPiece.hpp"

#include <QPainter>

namespace tarnwick {

PaintedPiece::PaintedPiece(Paint paint, int margin, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), margin_(margin) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect PaintedPiece::geometryFor(const QRectF& painted) const {
    return painted.toRect().adjusted(-margin_, -margin_, margin_, margin_);
}

void PaintedPiece::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(painter, QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_));
}

}  // namespace tarnwick
