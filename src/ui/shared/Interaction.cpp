#include "ui/shared/Interaction.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

// Runs `animation` from where it stands to `target`, or jumps there when motion
// is reduced or no animation is wanted.
// Returns false when it jumped, so the caller sets the amount itself.
bool animateAmountTo(QVariantAnimation& animation, qreal current, qreal target, int durationMs, bool animated) {
    animation.stop();
    const int duration = animated ? motionDuration(durationMs) : 0;
    if (duration == 0 || current == target) return false;
    animation.setStartValue(current);
    animation.setEndValue(target);
    animation.setDuration(duration);
    animation.start();
    return true;
}

}  // namespace

HoverBrighten::HoverBrighten(QWidget* target) : QObject(target), target_(target) {
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        amount_ = value.toReal();
        if (target_) target_->update();
    });
    target->installEventFilter(this);
}

void HoverBrighten::setHovered(bool hovered, bool animated) {
    hovered_ = hovered;
    const qreal target = hovered ? 1.0 : 0.0;
    if (!animateAmountTo(animation_, amount_, target, durationMs, animated) && amount_ != target) {
        amount_ = target;
        if (target_) target_->update();
    }
}

void HoverBrighten::paint(QPainter& painter, const QPainterPath& shape) const {
    if (amount_ > 0) paintHoverWash(painter, shape, amount_);
}

bool HoverBrighten::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            // A disabled control takes no click, so it does not light up either.
            case QEvent::Enter: setHovered(target_->isEnabled()); break;
            case QEvent::EnabledChange: setHovered(target_->isEnabled() && target_->underMouse()); break;
            case QEvent::Leave:
            case QEvent::Hide: setHovered(false); break;
            case QEvent::Show: setHovered(false, false); break;  // starts unlit each time it is shown
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

HoverBrightenOverlay::HoverBrightenOverlay(QWidget* target, qreal cornerRadius)
    : QWidget(target), hover_(new HoverBrighten(target)), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    raise();
}

void HoverBrightenOverlay::paintEvent(QPaintEvent*) {
    if (hover_->amount() <= 0) return;
    QPainter painter(this);
    hover_->paint(painter, continuousRoundedRect(rect(), cornerRadius_));
}

bool HoverBrightenOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (event->type() == QEvent::ChildAdded) raise();  // stays over content added later
    }
    return QWidget::eventFilter(watched, event);
}

PressDown::PressDown(QAbstractButton* button) : QObject(button), button_(button) {
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        amount_ = value.toReal();
        if (button_) button_->update();
    });
    connect(button, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    connect(button, &QAbstractButton::released, this, [this] { setPressed(false); });
}

void PressDown::setPressed(bool pressed, bool animated) {
    const qreal target = pressed ? 1.0 : 0.0;
    if (!animateAmountTo(animation_, amount_, target, durationMs, animated) && amount_ != target) {
        amount_ = target;
        if (button_) button_->update();
    }
}

void PressDown::paint(QPainter& painter, const QPainterPath& shape) const {
    if (amount_ > 0) paintBrightness(painter, shape, -0.05 * amount_);
}

}  // namespace tarnwick
