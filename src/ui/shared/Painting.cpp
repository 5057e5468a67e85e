#include "ui/shared/Painting.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

namespace {

// How far along each edge a continuous corner reaches, in radii.
constexpr qreal continuousCornerReach = 1.52866483;

// One corner of the continuous curve, from the end of the top edge to the start of
// the side edge, in corner-local units: x measured inwards from the side edge,
// y inwards from the top edge, both in radii.
struct CornerSegment {
    bool isCurve;
    QPointF control1, control2, end;
};
constexpr CornerSegment continuousCorner[] = {
    {true, {1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}},
    {false, {}, {}, {0.63149399, 0.07491100}},
    {true, {0.37282392, 0.16905899}, {0.16906013, 0.37282401}, {0.07491176, 0.63149399}},
    {true, {0.0, 0.86840701}, {0.0, 1.08849299}, {0.0, continuousCornerReach}},
};

// Maps corner-local units to the rectangle; `corner` 0 = top right, 1 = bottom
// right, 2 = bottom left, 3 = top left, walking clockwise. Local x runs inwards
// from the vertical edge and y from the horizontal one; for the second and fourth
// corners the axes swap so the walk stays clockwise.
QPointF cornerPoint(const QRectF& rect, qreal radius, int corner, QPointF local) {
    const qreal x = local.x() * radius;
    const qreal y = local.y() * radius;
    switch (corner) {
        case 0: return {rect.right() - x, rect.top() + y};
        case 1: return {rect.right() - y, rect.bottom() - x};
        case 2: return {rect.left() + x, rect.bottom() - y};
        default: return {rect.left() + y, rect.top() + x};
    }
}

std::optional<bool>& compositorOverride() {
    static std::optional<bool> value;
    return value;
}

bool probeCompositor() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* connection = x11->connection();
    const std::string name = "_NET_WM_CM_S" + std::to_string(0);
    const auto atomCookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool running = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return running;
}

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const qreal limit = std::min(rect.width(), rect.height()) / 2.0 / continuousCornerReach;
    const qreal r = std::clamp(radius, 0.0, limit);
    if (r <= 0.0) {
        path.addRect(rect);
        return path;
    }
    path.moveTo(rect.left() + continuousCornerReach * r, rect.top());
    for (int corner = 0; corner < 4; ++corner) {
        path.lineTo(cornerPoint(rect, r, corner, {continuousCornerReach, 0.0}));
        for (const CornerSegment& segment : continuousCorner) {
            if (segment.isCurve) {
                path.cubicTo(cornerPoint(rect, r, corner, segment.control1),
                             cornerPoint(rect, r, corner, segment.control2), cornerPoint(rect, r, corner, segment.end));
            } else {
                path.lineTo(cornerPoint(rect, r, corner, segment.end));
            }
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath capsulePath(const QRectF& rect) {
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath pillPath(const QRectF& rect, TWPillShape shape) {
    return shape == TWPillShape::capsule ? capsulePath(rect) : continuousRoundedRect(rect, pillCornerRadius);
}

QPainterPath insetContinuousRoundedRect(const QRectF& rect, qreal radius, qreal width) {
    const qreal half = width / 2.0;
    return continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half));
}

void strokeInnerHalf(QPainter& painter, const QRectF& rect, qreal radius, QPen pen) {
    const qreal width = pen.widthF();
    if (pen.style() != Qt::SolidLine) {
        // Dash lengths count in pen widths: keep them as long at half the width.
        QList<qreal> pattern = pen.dashPattern();
        for (qreal& length : pattern) length *= 2;
        pen.setDashPattern(pattern);
    }
    pen.setWidthF(width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insetContinuousRoundedRect(rect, radius, width / 2));
    painter.restore();
}

void paintTintedPill(QPainter& painter, const QRectF& rect, const QColor& tint, TWPillShape shape,
                     TWPillStrength strength, bool stroked) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(pillPath(rect, shape), tokens::withOpacity(tint, pillFillOpacity(strength)));
    if (stroked) {
        const QPainterPath outline = shape == TWPillShape::capsule
                                         ? capsulePath(rect.adjusted(0.5, 0.5, -0.5, -0.5))
                                         : insetContinuousRoundedRect(rect, pillCornerRadius, 1.0);
        painter.setPen(QPen(tokens::withOpacity(tint, pillOutlineOpacity(strength)), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    painter.restore();
}

bool compositorRunning() {
    if (compositorOverride()) return *compositorOverride();
    static const bool running = probeCompositor();
    return running;
}

void setCompositorRunningForTesting(std::optional<bool> running) { compositorOverride() = running; }

QColor materialFill() {
    QColor translucent = tokens::backgroundDeep();
    translucent.setAlphaF(0.78f);
    if (compositorRunning()) return translucent;
    const QColor under = tokens::backgroundBase();
    const qreal a = translucent.alphaF();
    return QColor::fromRgbF(float(translucent.redF() * a + under.redF() * (1 - a)),
                            float(translucent.greenF() * a + under.greenF() * (1 - a)),
                            float(translucent.blueF() * a + under.blueF() * (1 - a)));
}

void paintMaterial(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, materialFill());
    painter.restore();
}

void paintBrightness(QPainter& painter, const QPainterPath& shape, qreal amount) {
    if (amount == 0.0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (amount > 0.0) {
        // Plus adds the premultiplied white to each channel, as a brightness shift does.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, float(std::min(amount, 1.0))));
    } else {
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(std::min(-amount, 1.0))));
    }
    painter.restore();
}

QFont withLetterSpacing(const QFont& font, qreal spacing) {
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return spaced;
}

QString drawElidedText(QPainter& painter, const QRectF& rect, int flags, const QString& text, Qt::TextElideMode mode) {
    const QFontMetricsF metrics(painter.font());
    const QString shown = metrics.horizontalAdvance(text) <= rect.width() + 0.5
                              ? text
                              : metrics.elidedText(text, mode, rect.width());
    painter.drawText(rect, flags | Qt::TextSingleLine | Qt::TextDontClip, shown);
    return shown;
}

namespace {

// One box-blur pass of half-width `radius` over a line of `count` alpha values
// `stride` apart, through `scratch`.
void boxBlurLine(uchar* line, int count, int stride, int radius, std::vector<uchar>& scratch) {
    scratch.resize(size_t(count));
    int sum = 0;
    const int window = 2 * radius + 1;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < count) ? line[i * stride] : 0;
    for (int i = 0; i < count; ++i) {
        scratch[size_t(i)] = uchar(sum / window);
        const int leaving = i - radius;
        const int entering = i + radius + 1;
        if (leaving >= 0) sum -= line[leaving * stride];
        if (entering < count) sum += line[entering * stride];
    }
    for (int i = 0; i < count; ++i) line[i * stride] = scratch[size_t(i)];
}

}  // namespace

QPointF shadowOrigin(const QPainterPath& shape, qreal blurRadius) {
    return shape.boundingRect().topLeft() - QPointF(blurRadius, blurRadius);
}

QImage renderShadow(const QPainterPath& shape, const QColor& color, qreal blurRadius, qreal devicePixelRatio) {
    const QRectF bounds = shape.boundingRect().adjusted(-blurRadius, -blurRadius, blurRadius, blurRadius);
    const QSize pixels = (bounds.size() * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-bounds.topLeft());
        painter.fillPath(shape, Qt::black);
    }
    // Three box passes approximate a Gaussian whose sigma is half the blur radius.
    const int radius = std::max(1, int(std::lround(blurRadius / 2.0 * devicePixelRatio)));
    std::vector<uchar> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height(); ++y) boxBlurLine(mask.scanLine(y), mask.width(), 1, radius, scratch);
        for (int x = 0; x < mask.width(); ++x) {
            boxBlurLine(mask.bits() + x, mask.height(), int(mask.bytesPerLine()), radius, scratch);
        }
    }
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.drawImage(0, 0, mask);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shadow.rect(), color);
    painter.end();
    shadow.setDevicePixelRatio(devicePixelRatio);
    return shadow;
}

bool mapsToWholePixels(const QPainter& painter, qreal ratio) {
    const QTransform& transform = painter.deviceTransform();
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-9; };
    return ratio >= 1 && whole(ratio) && whole(transform.dx()) && whole(transform.dy());
}

void drawPixmapInBands(QPainter& painter, const QPixmap& pixmap) {
    const qreal ratio = pixmap.devicePixelRatio();
    const QTransform& transform = painter.deviceTransform();
    const bool oneToOne = transform.type() <= QTransform::TxScale && transform.m11() == ratio &&
                          transform.m22() == ratio && mapsToWholePixels(painter, ratio);
    if (!oneToOne || pixmap.height() <= kPaintBandLines) {
        painter.drawPixmap(0, 0, pixmap);
        return;
    }
    painter.save();
    painter.scale(1.0 / ratio, 1.0 / ratio);
    for (int y = 0; y < pixmap.height(); y += kPaintBandLines) {
        const QRect band(0, y, pixmap.width(), std::min(kPaintBandLines, pixmap.height() - y));
        painter.drawPixmap(band, pixmap, band);
    }
    painter.restore();
}

qreal paintedPixelRatio(const QPainter& painter, qreal widgetRatio) {
    const QTransform& transform = painter.deviceTransform();
    // Only a plain scale says the ratio; with a rotation or shear the widget's own stands.
    if (transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m11() != transform.m22()) {
        return widgetRatio;
    }
    return transform.m11();
}

}  // namespace tarnwick
