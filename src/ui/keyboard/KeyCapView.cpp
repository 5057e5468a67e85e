#include "ui/keyboard/KeyCapView.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

constexpr qreal kCapRadius = 10;
constexpr qreal kCapRimWidth = 0.5;

QColor capWhite(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

QLinearGradient capVertical(const QRectF& rect) { return QLinearGradient(rect.topLeft(), rect.bottomLeft()); }

// A blurred copy of `shape` in `color`, drawn moved by `offset`.
void drawCapBlur(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, QPointF offset) {
    if (color.alpha() == 0) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = renderShadow(shape, color, radius, dpr);
    painter.drawImage(shadowOrigin(shape, radius) + offset, image);
}

}  // namespace

KeyCapView::KeyCapView(QString letter, bool pressed, QColor pressedAccent, qreal size, QWidget* parent)
    : QWidget(parent), letter_(std::move(letter)), pressed_(pressed), accent_(pressedAccent), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize KeyCapView::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void KeyCapView::setLetter(QString letter) {
    if (letter_ == letter) return;
    letter_ = std::move(letter);
    update();
}

void KeyCapView::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    update();
}

void KeyCapView::setPressedAccent(QColor accent) {
    accent_ = accent;
    update();
}

void KeyCapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size_, size_)), letter_, pressed_, accent_);
}

void KeyCapView::paint(QPainter& painter, const QRectF& frame, const QString& letter, bool pressed,
                       const QColor& pressedAccent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath body = continuousRoundedRect(frame, kCapRadius);

    // The glow under the key, flattened about its bottom centre.
    QColor glow = pressedAccent;
    glow.setAlphaF(float(glow.alphaF() * (pressed ? 0.4 : 0.25)));
    if (glow.alpha() > 0) {
        const QPointF anchor(frame.center().x(), frame.bottom());
        QTransform flatten;
        flatten.translate(anchor.x(), anchor.y());
        flatten.scale(0.85, 0.5);
        flatten.translate(-anchor.x(), -anchor.y());
        drawCapBlur(painter, flatten.map(body), glow, pressed ? 6 : 4, QPointF(0, pressed ? 3 : 5));
    }

    // The whole body's shadow, then the side, face and rim.
    const qreal sideOffset = pressed ? 1 : 4;
    QPainterPath silhouette = body.united(body.translated(0, sideOffset));
    drawCapBlur(painter, silhouette, QColor::fromRgbF(0, 0, 0, pressed ? 0.3f : 0.5f), pressed ? 2 : 5,
                QPointF(0, pressed ? 1 : 3));
    painter.fillPath(body.translated(0, sideOffset), QColor(18, 20, 24));
    QLinearGradient face = capVertical(frame);
    face.setColorAt(0, pressed ? QColor(22, 24, 30) : QColor(38, 40, 48));
    face.setColorAt(1, pressed ? QColor(22, 24, 30) : QColor(30, 32, 38));
    painter.fillPath(body, face);
    QLinearGradient rim = capVertical(frame);
    rim.setColorAt(0, capWhite(pressed ? 0.04 : 0.1));
    rim.setColorAt(1.0 / 3, capWhite(0.02));
    rim.setColorAt(2.0 / 3, Qt::transparent);
    rim.setColorAt(1, Qt::transparent);
    painter.strokePath(insetContinuousRoundedRect(frame, kCapRadius, kCapRimWidth), QPen(QBrush(rim), kCapRimWidth));

    // The letter, filled with a vertical gradient.
    const QFont font = tokens::monoFont(letterPointSize(frame.width()), QFont::DemiBold);
    QPainterPath text;
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.tightBoundingRect(letter);
    text.addText(frame.center() - bounds.center(), font, letter);
    QLinearGradient ink = capVertical(text.boundingRect());
    ink.setColorAt(0, capWhite(pressed ? 1.0 : 0.8));
    ink.setColorAt(1, capWhite(pressed ? 0.9 : 0.55));
    painter.fillPath(text, ink);
    painter.restore();
}

}  // namespace tarnwick
