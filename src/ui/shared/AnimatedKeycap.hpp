#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/shared/MotionPresets.hpp"
#include "view_components/KeycapAppearance.hpp"

class QVariantAnimation;

namespace tarnwick {

// One key drawn as a three-dimensional keycap with a letter: invisible,
// being pressed or resting. A resting cap grows to 1.08 under the pointer with
// a spring; a click calls the tap action. The cap's square sits centred in the
// widget, which leaves room around it for the glow, shadow and growth.
class AnimatedKeycap final : public QWidget {
    Q_OBJECT
public:
    AnimatedKeycap(QString letter, qreal size, KeycapState state = KeycapState::hidden, qreal rotationDegrees = 0,
                   QWidget* parent = nullptr);

    KeycapState state() const { return state_; }
    // Shows `state`: at once, or blended over `timing` when the screen animates it.
    void setState(KeycapState state, std::optional<MotionTiming> timing = std::nullopt);
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    bool isHovered() const { return hovered_; }
    void setHoveredForTesting(bool hovered) { setHovered(hovered); }

    // The look being drawn now, between states while a change runs.
    const KeycapAppearance& currentAppearance() const { return shown_; }
    // The cap's square in widget coordinates, before scale, offset and rotation.
    QRectF capRect() const;
    qreal capSize() const { return size_; }

    // Paints the cap as it looks now; `painter` is in widget coordinates.
    void paintCap(QPainter& painter) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void animateTo(const KeycapAppearance& target, const QEasingCurve& curve, int durationMs);

    QString letter_;
    qreal size_;
    KeycapState state_;
    qreal rotation_;
    bool hovered_ = false;
    std::function<void()> onTap_;
    KeycapAppearance from_;
    KeycapAppearance to_;
    KeycapAppearance shown_;
    QVariantAnimation* animation_;
};

}  // namespace tarnwick
