#include "ui/shared/FadeSlideIn.hpp"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVariantAnimation>

#include "ui/shared/Motion.hpp"

namespace tarnwick {

FadeSlideIn::FadeSlideIn(QWidget* content, qreal offset, bool visible, QWidget* parent)
    : QWidget(parent),
      content_(content),
      offset_(offset),
      visible_(visible),
      progress_(visible ? 1 : 0),
      animation_(new QVariantAnimation(this)) {
    content_->setParent(this);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        apply(value.toReal());
    });
    apply(progress_);
}

QSize FadeSlideIn::sizeHint() const { return content_ ? content_->sizeHint() : QSize(); }

void FadeSlideIn::setShown(bool visible, std::optional<MotionTiming> timing, int delayMs) {
    visible_ = visible;
    animation_->stop();
    const int duration = timing ? motionDuration(timing->durationMs) : 0;
    if (duration == 0) {
        apply(visible ? 1 : 0);
        return;
    }
    animation_->setEasingCurve(timing->curve);
    animation_->setDuration(duration);
    animation_->setStartValue(progress_);
    animation_->setEndValue(visible ? 1.0 : 0.0);
    if (delayMs > 0 && motionDuration(delayMs) > 0) {
        QTimer::singleShot(delayMs, animation_, [animation = animation_] { animation->start(); });
    } else {
        animation_->start();
    }
}

void FadeSlideIn::resizeEvent(QResizeEvent*) { apply(progress_); }

void FadeSlideIn::apply(qreal progress) {
    progress_ = progress;
    if (!content_) return;
    // The opacity effect lives only while the content fades: shown or hidden it
    // paints as itself (and a render of the screen finds it where it stands).
    if (progress > 0 && progress < 1) {
        if (!opacity_) {
            opacity_ = new QGraphicsOpacityEffect;
            content_->setGraphicsEffect(opacity_);
        }
        opacity_->setOpacity(progress);
    } else if (opacity_) {
        content_->setGraphicsEffect(nullptr);  // deletes the effect
    }
    // The content alone moves; the holder keeps its place and size.
    content_->setGeometry(rect().translated(0, qRound(offset_ * (1 - progress))));
    content_->setVisible(progress > 0);
}

}  // namespace tarnwick
