#include "ui/drill/CountingText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"

namespace tarnwick {

namespace {

// How far a rolling character travels, as a share of the line height.
constexpr qreal kRollDistance = 0.6;

}  // namespace

CountingText::CountingText(QWidget* host, int durationMs) : QObject(host), host_(host), durationMs_(durationMs) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setEasingCurve(easeOutCurve());
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] {
        if (host_) host_->update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        if (host_) host_->update();
    });
}

void CountingText::setText(const QString& text, bool countingUp) {
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    countingUp_ = countingUp;
    animation_.stop();
    const int duration = previous_.isEmpty() ? 0 : motionDuration(durationMs_);
    if (duration > 0) {
        animation_.setDuration(duration);
        animation_.start();
    }
    if (host_) host_->update();
}

qreal CountingText::progress() const { return isTransitioning() ? animation_.currentValue().toReal() : 1.0; }

void CountingText::paint(QPainter& painter, const QRectF& rect) const {
    const qreal t = progress();
    if (t >= 1 || previous_.isEmpty()) {
        painter.drawText(rect, Qt::AlignCenter, text_);
        return;
    }
    const QFontMetricsF metrics(painter.font());
    const qreal travel = kRollDistance * metrics.height() * (countingUp_ ? 1 : -1);
    const QColor colour = painter.pen().color();
    const qreal opacity = painter.opacity();
    const auto drawRun = [&](const QString& run, qreal left, qreal dy, qreal alpha) {
        if (alpha <= 0) return;
        painter.setOpacity(opacity * alpha);
        painter.drawText(QRectF(left, rect.top() + dy, metrics.horizontalAdvance(run) + 1, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, run);
    };
    painter.save();
    painter.setPen(colour);
    const qreal newLeft = rect.center().x() - metrics.horizontalAdvance(text_) / 2;
    if (previous_.size() != text_.size()) {
        // The whole figure rolls when its length changes.
        const qreal oldLeft = rect.center().x() - metrics.horizontalAdvance(previous_) / 2;
        drawRun(previous_, oldLeft, -travel * t, 1 - t);
        drawRun(text_, newLeft, travel * (1 - t), t);
    } else {
        for (qsizetype i = 0; i < text_.size(); ++i) {
            const qreal left = newLeft + metrics.horizontalAdvance(text_.left(i));
            if (text_[i] == previous_[i]) {
                drawRun(QString(text_[i]), left, 0, 1);
            } else {
                drawRun(QString(previous_[i]), left, -travel * t, 1 - t);
                drawRun(QString(text_[i]), left, travel * (1 - t), t);
            }
        }
    }
    painter.restore();
}

}  // namespace tarnwick
