#include "ui/shared/CountUpNumber.hpp"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "view_components/CountUpText.hpp"

namespace tarnwick {

CountUpNumber::CountUpNumber(double value, int decimals, QWidget* parent)
    : CountUpNumber(Kind::number, value, parent) {
    decimals_ = decimals;
}

CountUpNumber::CountUpNumber(Kind kind, double value, QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      shown_(value),
      target_(value),
      color_(tokens::white92()),
      animation_(new QVariantAnimation(this)),
      delay_(new QTimer(this)) {
    delay_->setSingleShot(true);
    connect(delay_, &QTimer::timeout, animation_, [this] { animation_->start(); });
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        shown_ = progress.toDouble();
        update();
        Q_EMIT shownValueChanged(shown_);
    });
}

void CountUpNumber::setValue(double value, std::optional<MotionTiming> timing, int delayMs) {
    animation_->stop();
    delay_->stop();
    target_ = value;
    const int duration = timing ? motionDuration(timing->durationMs) : 0;
    // A value that cannot be interpolated jumps; its text is "--" anyway.
    if (duration == 0 || !std::isfinite(value) || !std::isfinite(shown_)) {
        shown_ = value;
        update();
        Q_EMIT shownValueChanged(shown_);
        return;
    }
    animation_->setEasingCurve(timing->curve);
    animation_->setDuration(duration);
    animation_->setStartValue(shown_);
    animation_->setEndValue(value);
    if (delayMs > 0 && motionDuration(delayMs) > 0) {
        delay_->start(delayMs);
    } else {
        animation_->start();
    }
}

void CountUpNumber::setDecimals(int decimals) {
    decimals_ = decimals;
    update();
}

void CountUpNumber::setColor(const QColor& color) {
    if (color_ == color && !gradient_) return;
    color_ = color;
    gradient_.reset();
    update();
}

void CountUpNumber::setGradient(const QColor& top, const QColor& bottom) {
    gradient_ = std::pair{top, bottom};
    update();
}

void CountUpNumber::setFixedText(const QString& text) {
    if (fixed_ == text) return;
    fixed_ = text;
    updateGeometry();
    update();
}

void CountUpNumber::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QString CountUpNumber::textFor(double value) const {
    if (fixed_) return *fixed_;
    return QString::fromStdString(kind_ == Kind::duration ? countUpDurationText(value)
                                                          : countUpNumberText(value, decimals_));
}

QString CountUpNumber::text() const { return textFor(shown_); }

QString CountUpNumber::finalText() const { return textFor(target_); }

QSize CountUpNumber::sizeHint() const {
    // Wide enough for the frame shown and the last one, so counting moves nothing.
    const QFontMetricsF metrics(font());
    const qreal wide = std::max(metrics.horizontalAdvance(finalText()), metrics.horizontalAdvance(text()));
    return {qCeil(wide) + 4, qCeil(metrics.height())};
}

void CountUpNumber::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    if (gradient_) {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, gradient_->first);
        fill.setColorAt(1, gradient_->second);
        painter.setPen(QPen(QBrush(fill), 1));
    } else {
        painter.setPen(color_);
    }
    painter.drawText(rect(), int(alignment_), text());
}

CountUpDuration::CountUpDuration(double seconds, QWidget* parent) : CountUpNumber(Kind::duration, seconds, parent) {}

}  // namespace tarnwick
