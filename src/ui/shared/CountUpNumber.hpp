#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <utility>

#include "ui/shared/MotionPresets.hpp"

class QVariantAnimation;
class QTimer;

namespace tarnwick {

// A number that counts from its old value to a new one: every frame shows the
// value in between, as `countUpNumberText` prints it (or, for a duration, as
// `countUpDurationText`). Font and alignment are the widget's; the colour or a
// top-to-bottom gradient is given by the screen.
class CountUpNumber : public QWidget {
    Q_OBJECT
public:
    explicit CountUpNumber(double value = 0, int decimals = 0, QWidget* parent = nullptr);

    double value() const { return shown_; }
    double targetValue() const { return target_; }
    // Moves to `value`: at once without `timing` (or with reduced motion), else
    // counting along its curve after `delayMs`.
    void setValue(double value, std::optional<MotionTiming> timing = std::nullopt, int delayMs = 0);
    void setDecimals(int decimals);
    void setColor(const QColor& color);
    // The text filled from `top` at its upper edge to `bottom` at its lower one.
    void setGradient(const QColor& top, const QColor& bottom);
    void setAlignment(Qt::Alignment alignment);
    // A ready text shown as it is in place of the count (a compact "12.3K").
    void setFixedText(const QString& text);
    // The text shown for the current frame.
    QString text() const;
    // The text once counting ends.
    QString finalText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The value shown changed: a frame of the count, or a jump.
    void shownValueChanged(double value);

protected:
    enum class Kind { number, duration };
    CountUpNumber(Kind kind, double value, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QString textFor(double value) const;

    Kind kind_ = Kind::number;
    double shown_ = 0;
    double target_ = 0;
    int decimals_ = 0;
    QColor color_;
    std::optional<std::pair<QColor, QColor>> gradient_;
    std::optional<QString> fixed_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QVariantAnimation* animation_;
    QTimer* delay_;
};

// The same count for a duration in seconds, shown as "59s", "1h 1m".
class CountUpDuration final : public CountUpNumber {
    Q_OBJECT
public:
    explicit CountUpDuration(double seconds = 0, QWidget* parent = nullptr);
};

}  // namespace tarnwick
