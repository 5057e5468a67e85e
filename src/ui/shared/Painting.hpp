#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRectF>

#include <optional>

#include "view_components/TWPillStyle.hpp"


namespace tarnwick {

// A rounded rectangle with continuous (squircle) corners: each corner's curve
// starts about 1.53 radii from the corner and eases into the straight edge, so
// there is no visible joint. The radius shrinks when the rectangle is too small
// for it. Every continuous corner of the program comes from this one path.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// A capsule: fully round ends along the rectangle's shorter side.
QPainterPath capsulePath(const QRectF& rect);

// The shape of a tinted pill filling `rect`.
QPainterPath pillPath(const QRectF& rect, TWPillShape shape);

// The same shape inset by half of a `width`-wide line, so a stroke of that width
// lies inside the original edge (a border rather than a centred stroke).
QPainterPath insetContinuousRoundedRect(const QRectF& rect, qreal radius, qreal width);

// What shows of a `pen`-wide stroke centred on the continuous rounded rectangle's
// edge once the shape clips it: its inner half, drawn directly (clipping to a
// curved path costs a mask on every later operation).
void strokeInnerHalf(QPainter& painter, const QRectF& rect, qreal radius, QPen pen);

// Paints a tinted pill's background (fill, and the inner 1-point outline when
// `stroked`) in `rect`; the outline keeps the pill's outer size.
void paintTintedPill(QPainter& painter, const QRectF& rect, const QColor& tint, TWPillShape shape,
                     TWPillStrength strength, bool stroked);

// Whether a compositing manager runs, so translucent top-level windows show what
// lies under them. Read once; tests may force it.
bool compositorRunning();
void setCompositorRunningForTesting(std::optional<bool> running);

// The stand-in for the platform's thin blurred material: a translucent dark fill
// when a compositor runs, else the same colour made opaque over `backgroundBase`
// (a translucent window without a compositor would show black).
QColor materialFill();

// Fills `shape` with the material.
void paintMaterial(QPainter& painter, const QPainterPath& shape);

// A brightness adjustment within `shape`: a positive `amount` adds that much white
// to every channel (the hover brightening, +0.15), a negative one darkens by it
// (the pressed look, -0.05).
void paintBrightness(QPainter& painter, const QPainterPath& shape, qreal amount);

// The hover brightening every clickable element wears.
inline constexpr qreal hoverBrightness = 0.15;
inline void paintHoverWash(QPainter& painter, const QPainterPath& shape, qreal strength = 1.0) {
    paintBrightness(painter, shape, hoverBrightness * strength);
}

// `font` with `spacing` points added between letters (a copy: build it once per view,
// not in every paint).
QFont withLetterSpacing(const QFont& font, qreal spacing);

// Draws `text` on one line in `rect`, aligned by `flags`, with the painter's
// font: elided with "…" where it is wider than the rectangle, never cut
// through a letter (a glyph that overhangs its advance by a pixel is drawn
// whole). Returns the text as drawn.
QString drawElidedText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                       Qt::TextElideMode mode = Qt::ElideRight);

// A soft shadow of `shape` in `color`, blurred by `blurRadius` points, rendered at
// `devicePixelRatio`. The image covers the shape's bounds grown by the blur
// radius; draw it at `shadowOrigin(shape, blurRadius)` plus the shadow's offset.
// Cache it: blurring costs far more than drawing.
QImage renderShadow(const QPainterPath& shape, const QColor& color, qreal blurRadius, qreal devicePixelRatio);
QPointF shadowOrigin(const QPainterPath& shape, qreal blurRadius);

// Whether `painter` paints pixels of a raster image (the screen's backing
// store, an image or pixmap) rather than recording or vector output, where a
// cached picture would hide what it shows.
inline bool paintsPixels(const QPainter& painter) {
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
}

// A picture of a view's unchanging layers, painted again only when the view's
// size, its pixel ratio or `key` (what the layers depend on) changes. Blitting
// it costs a fraction of repainting translucent curved shapes, which the raster
// engine blends span by span. Output other than pixels is painted directly.
class PaintCache {
public:
    // Draws the cached picture of `size` at the painter's origin, first painting
    // it with `paint(QPainter&)` when stale.
    template <typename Paint>
    void draw(QPainter& painter, QSize size, qreal devicePixelRatio, quint64 key, Paint&& paint) {
        if (!paintsPixels(painter)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
            painter.restore();
            return;
        }
        if (pixmap_.isNull() || size_ != size || ratio_ != devicePixelRatio || key_ != key) {
            size_ = size;
            ratio_ = devicePixelRatio;
            key_ = key;
            pixmap_ = QPixmap(size * devicePixelRatio);
            pixmap_.setDevicePixelRatio(devicePixelRatio);
            pixmap_.fill(Qt::transparent);
            QPainter cachePainter(&pixmap_);
            cachePainter.setRenderHint(QPainter::Antialiasing);
            paint(cachePainter);
        }
        painter.drawPixmap(0, 0, pixmap_);
    }
    void invalidate() { pixmap_ = QPixmap(); }

private:
    QPixmap pixmap_;
    QSize size_;
    qreal ratio_ = 0;
    quint64 key_ = 0;
};

// The pixel ratio of what `painter` paints on, so a cached picture drawn through
// it is not scaled: a widget rendered into an image of another ratio than its
// screen's paints through a scaling transform.
qreal paintedPixelRatio(const QPainter& painter, qreal widgetRatio);

// The device lines of one draw of a picture: Qt's raster engine splits a draw
// of more than 95 lines among the threads of its global pool and waits for
// them, and under load those waits, not the drawing, make the frame. In bands
// the GUI thread draws alone.
constexpr int kPaintBandLines = 64;

// Whether the painter maps points to whole device pixels by a whole `ratio`,
// so pieces of a picture placed side by side meet without a seam or an overlap.
bool mapsToWholePixels(const QPainter& painter, qreal ratio);

// Draws `pixmap` at the painter's origin in bands of `kPaintBandLines` device
// lines. Where the painter does not map the pixmap's pixels one to one onto
// device pixels (a whole ratio, whole offsets), it is drawn whole.
void drawPixmapInBands(QPainter& painter, const QPixmap& pixmap);

// Draws `from` and `to` (each a callable drawing into a QPainter at its origin)
// mixed by `amount` in 0..1: a frame of a fade between two cached pictures,
// for looks that are linear in the amount. Output other than pixels gets the
// nearer of the two.
template <typename DrawFrom, typename DrawTo>
void drawMixed(QPainter& painter, QSize size, qreal devicePixelRatio, qreal amount, DrawFrom&& from, DrawTo&& to) {
    if (!paintsPixels(painter)) {
        if (amount < 0.5) from(painter);
        else to(painter);
        return;
    }
    QPixmap mix(size * devicePixelRatio);
    mix.setDevicePixelRatio(devicePixelRatio);
    mix.fill(Qt::transparent);
    QPainter mixer(&mix);
    mixer.setOpacity(1 - amount);
    from(mixer);
    mixer.setCompositionMode(QPainter::CompositionMode_Plus);
    mixer.setOpacity(amount);
    to(mixer);
    mixer.end();
    painter.drawPixmap(0, 0, mix);
}

}  // namespace tarnwick
