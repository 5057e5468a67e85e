#include "ui/shared/TWToggle.hpp"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

constexpr int kToggleSwitchMs = 150;
constexpr qreal kThumbDiameter = 16;
constexpr qreal kThumbPadding = 2;
constexpr qreal kThumbShadowBlur = 1;
constexpr qreal kThumbShadowOffsetY = 1;

}  // namespace

TWToggle::TWToggle(QWidget* parent) : QAbstractButton(parent), thumbAnimation_(new QVariantAnimation(this)) {
    setCheckable(true);
    setFixedSize(36, 20);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    thumbAnimation_->setEasingCurve(easeInOutCurve());
    connect(thumbAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        thumbPosition_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, &TWToggle::animateThumb);
}

void TWToggle::nextCheckState() {
    if (overrideTap_) {
        overrideTap_();
        return;
    }
    QAbstractButton::nextCheckState();
}

void TWToggle::animateThumb(bool on) {
    thumbAnimation_->stop();
    const int duration = motionDuration(kToggleSwitchMs);
    if (duration == 0) {
        thumbPosition_ = on ? 1 : 0;
        update();
        return;
    }
    thumbAnimation_->setDuration(duration);
    thumbAnimation_->setStartValue(thumbPosition_);
    thumbAnimation_->setEndValue(on ? 1.0 : 0.0);
    thumbAnimation_->start();
}

void TWToggle::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TWToggle::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TWToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, 36, 20);
    const QPainterPath capsule = capsulePath(track);
    // The track's colour follows the value; the thumb carries the motion.
    painter.fillPath(capsule, isChecked() ? tokens::teal() : tokens::white15());

    const qreal travel = track.width() - (kThumbDiameter + 2 * kThumbPadding);
    const QRectF thumb(track.left() + kThumbPadding + travel * thumbPosition_, track.top() + kThumbPadding,
                       kThumbDiameter, kThumbDiameter);
    // A one-point soft shadow below the thumb: two faint rings stand in for the blur.
    painter.setPen(Qt::NoPen);
    const QColor& shadow = tokens::black20();
    painter.setBrush(tokens::withOpacity(shadow, 0.5));
    painter.drawEllipse(thumb.translated(0, kThumbShadowOffsetY).adjusted(-kThumbShadowBlur, -kThumbShadowBlur,
                                                                          kThumbShadowBlur, kThumbShadowBlur));
    painter.setBrush(shadow);
    painter.drawEllipse(thumb.translated(0, kThumbShadowOffsetY));
    painter.setBrush(tokens::white());
    painter.drawEllipse(thumb);

    if (hovered_ && isEnabled()) paintHoverWash(painter, capsule);
}

}  // namespace tarnwick
