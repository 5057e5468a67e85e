#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QAbstractButton;
class QPainter;
class QPainterPath;

namespace tarnwick {

// The hover brightening of a clickable element: while the pointer is over
// `target`, an amount fades from 0 to 1 (ease-in-out, 0.12 s) and back when it
// leaves; the target paints paint(...) over its content at the end of its paint.
// The last enter or leave wins, so a quick pass never leaves it brightened.
class HoverBrighten final : public QObject {
    Q_OBJECT
public:
    explicit HoverBrighten(QWidget* target);

    bool isHovered() const { return hovered_; }
    qreal amount() const { return amount_; }
    // For tests and screenshots: jumps to a hover state without animating.
    void setHovered(bool hovered, bool animated = true);
    // Adds the brightening (+0.15 at full amount) within `shape`.
    void paint(QPainter& painter, const QPainterPath& shape) const;

    static constexpr int durationMs = 120;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> target_;
    QVariantAnimation animation_;
    bool hovered_ = false;
    qreal amount_ = 0;
};

// Hover brightening for any content: a child that covers `target`, takes no
// input and adds the target's hover wash over everything the target and its
// children drew, within a continuous rounded rectangle of `cornerRadius`.
class HoverBrightenOverlay final : public QWidget {
    Q_OBJECT
public:
    HoverBrightenOverlay(QWidget* target, qreal cornerRadius);
    HoverBrighten& hover() const { return *hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverBrighten* hover_;
    qreal cornerRadius_;
};

// The press-down look of a button: while it is held, its label moves down by
// 1.5 points and darkens by 0.05, both easing in and out over 0.08 s.
class PressDown final : public QObject {
    Q_OBJECT
public:
    explicit PressDown(QAbstractButton* button);

    qreal amount() const { return amount_; }
    qreal offset() const { return 1.5 * amount_; }
    // Darkens `shape` by the current amount of the pressed look.
    void paint(QPainter& painter, const QPainterPath& shape) const;
    // For tests and screenshots: jumps to the pressed or released look.
    void setPressed(bool pressed, bool animated = true);

    static constexpr int durationMs = 80;

private:
    QPointer<QAbstractButton> button_;
    QVariantAnimation animation_;
    qreal amount_ = 0;
};

}  // namespace tarnwick
