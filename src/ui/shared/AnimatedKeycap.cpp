#include "ui/shared/AnimatedKeycap.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

// The hover spring: response 0.2 s, damping fraction 0.7.
constexpr qreal kHoverSpringResponse = 0.2;
constexpr qreal kHoverSpringDamping = 0.7;
constexpr qreal kGlowScaleX = 0.85;
constexpr qreal kGlowScaleY = 0.5;
constexpr qreal kRimWidth = 0.5;

qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

KeycapAppearance blend(const KeycapAppearance& from, const KeycapAppearance& to, qreal t) {
    KeycapAppearance look = t < 1 ? from : to;  // the discrete parts change at the end
    look.opacity = lerp(from.opacity, to.opacity, t);
    look.scale = lerp(from.scale, to.scale, t);
    look.offsetY = lerp(from.offsetY, to.offsetY, t);
    look.baseOffsetY = lerp(from.baseOffsetY, to.baseOffsetY, t);
    look.shadow = {lerp(from.shadow.opacity, to.shadow.opacity, t), lerp(from.shadow.radius, to.shadow.radius, t),
                   lerp(from.shadow.offsetY, to.shadow.offsetY, t)};
    if (from.glow || to.glow) {
        const KeycapGlow a = from.glow.value_or(KeycapGlow{0, to.glow ? to.glow->blurRadius : 0,
                                                           to.glow ? to.glow->offsetY : 0});
        const KeycapGlow b = to.glow.value_or(KeycapGlow{0, a.blurRadius, a.offsetY});
        look.glow = KeycapGlow{lerp(a.opacity, b.opacity, t), lerp(a.blurRadius, b.blurRadius, t),
                               lerp(a.offsetY, b.offsetY, t)};
    }
    return look;
}

// Three box-blur passes each way approximate a Gaussian of `radius` points.
void blurImage(QImage& image, qreal radiusPixels) {
    const int box = std::max(1, qRound(radiusPixels / 1.5));
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
            };
            for (int i = 0; i < length; ++i) line[std::size_t(i)] = at(i);
            int sum[4] = {0, 0, 0, 0};
            const int window = 2 * box + 1;
            for (int i = -box; i <= box; ++i) {
                const QRgb p = (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
                sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
            }
            for (int i = 0; i < length; ++i) {
                at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
                const int out = i - box, in = i + box + 1;
                const QRgb po = (out >= 0) ? line[std::size_t(out)] : 0;
                const QRgb pi = (in < length) ? line[std::size_t(in)] : 0;
                sum[0] += qAlpha(pi) - qAlpha(po), sum[1] += qRed(pi) - qRed(po);
                sum[2] += qGreen(pi) - qGreen(po), sum[3] += qBlue(pi) - qBlue(po);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

// A transparent image covering `area` (in points) at `dpr`, with its painter
// mapped to points.
QImage layerImage(const QRectF& area, qreal dpr) {
    QImage image((area.size() * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QLinearGradient verticalGradient(const QRectF& box) { return QLinearGradient(box.topLeft(), box.bottomLeft()); }

}  // namespace

AnimatedKeycap::AnimatedKeycap(QString letter, qreal size, KeycapState state, qreal rotationDegrees, QWidget* parent)
    : QWidget(parent),
      letter_(std::move(letter)),
      size_(size),
      state_(state),
      rotation_(rotationDegrees),
      from_(keycapAppearance(state, false)),
      to_(from_),
      shown_(from_),
      animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = blend(from_, to_, value.toReal());
        update();
    });
    resize(sizeHint());
}

QSize AnimatedKeycap::sizeHint() const {
    // Room for the 1.08 growth, the shadow and the glow below the cap.
    const int margin = qCeil(size_ * 0.1 + 12);
    return {qCeil(size_) + 2 * margin, qCeil(size_) + 2 * margin};
}

QRectF AnimatedKeycap::capRect() const {
    const QRectF area = rect();
    return {area.center().x() - size_ / 2, area.center().y() - size_ / 2, size_, size_};
}

void AnimatedKeycap::setState(KeycapState state, std::optional<MotionTiming> timing) {
    state_ = state;
    const KeycapAppearance target = keycapAppearance(state_, hovered_);
    animateTo(target, timing ? timing->curve : QEasingCurve(), timing ? timing->durationMs : 0);
}

void AnimatedKeycap::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    animateTo(keycapAppearance(state_, hovered_), springEasing(kHoverSpringResponse, kHoverSpringDamping),
              springDurationMs(kHoverSpringResponse, kHoverSpringDamping));
}

void AnimatedKeycap::animateTo(const KeycapAppearance& target, const QEasingCurve& curve, int durationMs) {
    animation_->stop();
    from_ = shown_;
    to_ = target;
    const int duration = motionDuration(durationMs);
    if (duration == 0 || from_ == to_) {
        shown_ = to_;
        update();
        return;
    }
    animation_->setEasingCurve(curve);
    animation_->setDuration(duration);
    animation_->start();
}

void AnimatedKeycap::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void AnimatedKeycap::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void AnimatedKeycap::mousePressEvent(QMouseEvent* event) { event->accept(); }

void AnimatedKeycap::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void AnimatedKeycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCap(painter);
}

void AnimatedKeycap::paintCap(QPainter& painter) const {
    const KeycapAppearance& look = shown_;
    if (look.opacity <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    const QRectF cap = capRect();
    painter.translate(cap.center());
    painter.rotate(rotation_);
    painter.scale(look.scale, look.scale);
    painter.translate(-cap.center() + QPointF(0, look.offsetY));

    // Layers 1-4 go into one image first, so they can cast one shadow together.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const qreal pad = std::max(look.shadow.radius, look.glow ? look.glow->blurRadius : 0) * 2 + 8;
    const QRectF area = cap.adjusted(-pad, -pad, pad, pad);
    QImage layers = layerImage(area, dpr);
    {
        QPainter p(&layers);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        const QPainterPath shape = continuousRoundedRect(cap, kKeycapCornerRadius);
        if (look.glow) {
            QImage glow = layerImage(area, dpr);
            {
                QPainter g(&glow);
                g.setRenderHint(QPainter::Antialiasing);
                g.scale(dpr, dpr);
                g.translate(-area.topLeft());
                g.fillPath(shape, tokens::withOpacity(tokens::teal(), look.glow->opacity));
            }
            blurImage(glow, look.glow->blurRadius * dpr);
            glow.setDevicePixelRatio(dpr);
            // Flattened about the cap's bottom edge after moving down.
            p.save();
            p.translate(cap.center().x(), cap.bottom());
            p.scale(kGlowScaleX, kGlowScaleY);
            p.translate(-cap.center().x(), -cap.bottom() + look.glow->offsetY);
            p.drawImage(area.topLeft(), glow);
            p.restore();
        }
        p.fillPath(shape.translated(0, look.baseOffsetY), tokens::keycapBase());
        if (look.flatFace) {
            p.fillPath(shape, tokens::keycapBottom());
        } else {
            QLinearGradient face = verticalGradient(cap);
            face.setColorAt(0, tokens::keycapTop());
            face.setColorAt(1, tokens::keycapMiddle());
            p.fillPath(shape, face);
        }
        QLinearGradient rim = verticalGradient(cap);
        rim.setColorAt(0, look.dimRim ? tokens::white04() : tokens::white10());
        rim.setColorAt(1.0 / 3, tokens::white02());
        rim.setColorAt(2.0 / 3, Qt::transparent);
        rim.setColorAt(1, Qt::transparent);
        p.strokePath(insetContinuousRoundedRect(cap, kKeycapCornerRadius, kRimWidth), QPen(QBrush(rim), kRimWidth));
    }
    QImage shadow = layers;
    {
        QPainter s(&shadow);
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shadow.rect(), tokens::withOpacity(tokens::black50(), look.shadow.opacity / 0.5));
    }
    blurImage(shadow, look.shadow.radius * dpr);
    shadow.setDevicePixelRatio(dpr);
    layers.setDevicePixelRatio(dpr);
    painter.drawImage(area.topLeft() + QPointF(0, look.shadow.offsetY), shadow);
    painter.drawImage(area.topLeft(), layers);

    // The letter stands above the layers, outside their shadow.
    QFont font = tokens::mono10Medium();
    font.setPixelSize(std::max(1, qRound(keycapLetterPointSize(size_))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    QLinearGradient ink = verticalGradient(cap);
    switch (look.letter) {
        case KeycapLetterStyle::dim:
            ink.setColorAt(0, tokens::white15());
            ink.setColorAt(1, tokens::white15());
            break;
        case KeycapLetterStyle::brightest:
            ink.setColorAt(0, tokens::white());
            ink.setColorAt(1, tokens::white90());
            break;
        case KeycapLetterStyle::resting:
            ink.setColorAt(0, tokens::white80());
            ink.setColorAt(1, tokens::white55());
            break;
    }
    painter.setPen(QPen(QBrush(ink), 1));
    painter.drawText(cap, Qt::AlignCenter, letter_);
    painter.restore();
}

}  // namespace tarnwick
