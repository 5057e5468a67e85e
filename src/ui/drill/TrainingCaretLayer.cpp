#include "ui/drill/TrainingCaretLayer.hpp"

#include <QPainter>
#include <cmath>

#include "shared/Preferences.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

TrainingCursorStyle cursorStyleFromRaw(std::string_view raw) {
    return raw == "underline" ? TrainingCursorStyle::underline : TrainingCursorStyle::smoothCaret;
}

TrainingCursorStyle storedCursorStyle() {
    return cursorStyleFromRaw(Preferences::standard().string("trainingCursorStyle").value_or("smoothCaret"));
}

TrainingCaretEvent TrainingCaretEventTracker::classify(int index, std::size_t contentHash, TrainingCursorStyle style) {
    const auto record = [&] {
        previousIndex = index;
        previousContentHash = contentHash;
        previousStyle = style;
    };
    if (!hasPlaced) {
        record();
        hasPlaced = true;
        return TrainingCaretEvent::initialPlacement;
    }
    if (contentHash != previousContentHash) {
        record();
        return TrainingCaretEvent::contentChanged;
    }
    if (previousStyle && *previousStyle != style) {
        record();
        return TrainingCaretEvent::styleChanged;
    }
    if (index != previousIndex) {
        const bool advanced = index > previousIndex;
        record();
        return advanced ? TrainingCaretEvent::advanced : TrainingCaretEvent::retreated;
    }
    previousContentHash = contentHash;
    previousStyle = style;
    return TrainingCaretEvent::unchanged;
}

QEasingCurve cubicTimingCurve(float x1, float y1, float x2, float y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

namespace {

constexpr int kCaretPulseMs = 500;

QRectF snapped(const QRectF& frame, qreal scale) {
    if (scale <= 0) return frame;
    const auto snap = [scale](qreal v) { return std::round(v * scale) / scale; };
    return QRectF(snap(frame.x()), snap(frame.y()), snap(frame.width()), snap(frame.height()));
}

}  // namespace

TrainingCaretLayerController::TrainingCaretLayerController(std::function<void()> repaint)
    : repaint_(std::move(repaint)) {
    glideAnimation_.setStartValue(QRectF());
    glideAnimation_.setEndValue(QRectF());
    QObject::connect(&glideAnimation_, &QVariantAnimation::valueChanged, [this](const QVariant&) {
        if (repaint_) repaint_();
    });
    pulseAnimation_.setStartValue(0.0);
    pulseAnimation_.setEndValue(1.0);
    pulseAnimation_.setDuration(kCaretPulseMs);
    pulseAnimation_.setEasingCurve(cubicTimingCurve(0.22f, 0.61f, 0.36f, 1.0f));
    QObject::connect(&pulseAnimation_, &QVariantAnimation::valueChanged, [this](const QVariant&) {
        if (repaint_) repaint_();
    });
}

TrainingCaretMotion TrainingCaretLayerController::motion(const TrainingCaretPlacement& placement,
                                                         const std::optional<TrainingCaretTarget>& previous) {
    using Kind = TrainingCaretMotion::Kind;
    if (!placement.target || !placement.isVisible) return {Kind::hidden};
    if (placement.reduceMotion) return {Kind::jump};
    if (placement.event != TrainingCaretEvent::advanced && placement.event != TrainingCaretEvent::retreated) {
        return {Kind::jump};
    }
    if (!previous) return {Kind::jump};
    if (previous->layoutGeneration != placement.target->layoutGeneration) return {Kind::jump};
    if (previous->lineIndex && placement.target->lineIndex && *previous->lineIndex != *placement.target->lineIndex) {
        return {Kind::jump};
    }
    return {Kind::glide, 0.1, {0.37f, 0.18f, 0.63f, 0.82f}};
}

QRectF TrainingCaretLayerController::caretFrame() const {
    if (isGliding()) return glideAnimation_.currentValue().toRectF();
    return caretFrame_;
}

void TrainingCaretLayerController::place(const TrainingCaretPlacement& placement, qreal scale) {
    if (!placement.target) {
        caretOpacity_ = 0;
        previousTarget_.reset();
        if (repaint_) repaint_();
        return;
    }
    const TrainingCaretMotion move = motion(placement, previousTarget_);
    previousTarget_ = placement.target;
    if (!placement.isVisible) {
        caretOpacity_ = 0;
        if (repaint_) repaint_();
        return;
    }
    caretRadius_ = placement.cursorStyle == TrainingCursorStyle::smoothCaret ? 2 : 1;
    caretOpacity_ = 1;
    const QRectF frame = snapped(placement.target->frame, scale);
    if (move.kind == TrainingCaretMotion::Kind::glide) {
        glide(frame, move.duration,
              cubicTimingCurve(move.controlPoints[0], move.controlPoints[1], move.controlPoints[2], move.controlPoints[3]));
    } else {
        jump(frame);
    }
}

void TrainingCaretLayerController::jump(const QRectF& frame) {
    glideAnimation_.stop();
    caretFrame_ = frame;
    if (repaint_) repaint_();
}

void TrainingCaretLayerController::glide(const QRectF& frame, double duration, const QEasingCurve& timing) {
    const QRectF onScreen = caretFrame();
    if (onScreen == frame) return;
    glideAnimation_.stop();
    caretFrame_ = frame;
    glideAnimation_.setStartValue(onScreen);
    glideAnimation_.setEndValue(frame);
    glideAnimation_.setDuration(static_cast<int>(duration * 1000));
    glideAnimation_.setEasingCurve(timing);
    glideAnimation_.start();
}

qreal TrainingCaretLayerController::pulseOpacity() const {
    const qreal t = pulseAnimation_.state() == QAbstractAnimation::Running ? pulseAnimation_.currentValue().toReal() : 1.0;
    return pulseFromOpacity_ + (pulseToOpacity_ - pulseFromOpacity_) * t;
}

qreal TrainingCaretLayerController::pulseScale() const {
    const qreal t = pulseAnimation_.state() == QAbstractAnimation::Running ? pulseAnimation_.currentValue().toReal() : 1.0;
    return pulseFromScale_ + (pulseToScale_ - pulseFromScale_) * t;
}

void TrainingCaretLayerController::startTargetPulse(bool caretVisible) {
    const bool running = pulseAnimation_.state() == QAbstractAnimation::Running;
    const qreal fromOpacity = running ? pulseOpacity() : (caretVisible ? 0.55 : 0.0);
    const qreal fromScale = running ? pulseScale() : (caretVisible ? 1.0 : 2.1);
    pulseAnimation_.stop();
    pulseFromOpacity_ = fromOpacity;
    pulseFromScale_ = fromScale;
    pulseToOpacity_ = caretVisible ? 0.0 : 0.55;
    pulseToScale_ = caretVisible ? 2.1 : 1.0;
    pulseAnimation_.start();
}

void TrainingCaretLayerController::showTargetPulse(int index, const QRectF& dotFrame, bool caretVisible) {
    pulseFrame_ = dotFrame;
    if (activePulsingTargetIndex_ == index && lastPulseCaretVisible_ == caretVisible) return;
    activePulsingTargetIndex_ = index;
    lastPulseCaretVisible_ = caretVisible;
    startTargetPulse(caretVisible);
}

void TrainingCaretLayerController::stopTargetPulse() {
    activePulsingTargetIndex_.reset();
    lastPulseCaretVisible_.reset();
    pulseAnimation_.stop();
    pulseFromOpacity_ = pulseToOpacity_ = 0;
    pulseFromScale_ = pulseToScale_ = 1;
    if (repaint_) repaint_();
}

void TrainingCaretLayerController::hide() {
    caretOpacity_ = 0;
    previousTarget_.reset();
    stopTargetPulse();
}

void TrainingCaretLayerController::paint(QPainter& painter) const {
    painter.save();
    painter.setPen(Qt::NoPen);
    const qreal pulse = pulseOpacity();
    if (pulse > 0 && !pulseFrame_.isEmpty()) {
        const qreal s = pulseScale();
        const QPointF c = pulseFrame_.center();
        const QRectF r(c.x() - pulseFrame_.width() * s / 2, c.y() - pulseFrame_.height() * s / 2,
                       pulseFrame_.width() * s, pulseFrame_.height() * s);
        painter.setBrush(tokens::withOpacity(tokens::mint(), pulse));
        painter.drawEllipse(r);
    }
    if (caretOpacity_ > 0) {
        painter.setBrush(tokens::withOpacity(tokens::mint(), caretOpacity_));
        painter.drawRoundedRect(caretFrame(), caretRadius_, caretRadius_);
    }
    painter.restore();
}

}  // namespace tarnwick
