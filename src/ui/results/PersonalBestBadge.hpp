#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

namespace tarnwick {

// "NEW PB" in mint on a faint mint capsule with a soft glow, for a drill that
// beat every earlier one. It springs in (from 80 % of its size, transparent)
// when it is revealed; read as "New personal best".
class PersonalBestBadge final : public QWidget {
    Q_OBJECT
public:
    explicit PersonalBestBadge(QWidget* parent = nullptr);

    // Comes in with its spring, or at once with reduced motion (or `animated` false).
    void reveal(bool animated);
    bool isRevealed() const { return revealed_; }
    // The capsule inside the widget, which keeps room around it for the glow.
    QRectF pillRect() const;
    // Places the capsule's top-right corner at `corner` of the parent.
    void placeTopRight(QPointF corner);
    qreal presentation() const { return presentation_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF pillSize() const;

    bool revealed_ = false;
    qreal presentation_ = 0;  // 0 hidden .. 1 in place; the spring overshoots past 1
    QVariantAnimation spring_;
    QImage glow_;
};

}  // namespace tarnwick
