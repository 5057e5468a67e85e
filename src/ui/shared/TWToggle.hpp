#pragma once

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace tarnwick {

// The settings' on/off switch: a 36 × 20 capsule, teal while on, with a white
// thumb that slides to the right when on. A click flips the value, unless an
// override action is set, which then decides alone.
class TWToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TWToggle(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Changes from anywhere animate the thumb (0.15 s ease-in-out).
    void setOn(bool on) { setChecked(on); }
    // Replaces the flip on a click; an empty function restores it.
    void setOverrideTap(std::function<void()> action) { overrideTap_ = std::move(action); }

    // Where the thumb stands: 0 at the left (off), 1 at the right (on).
    qreal thumbPosition() const { return thumbPosition_; }

    QSize sizeHint() const override { return {36, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateThumb(bool on);

    std::function<void()> overrideTap_;
    qreal thumbPosition_ = 0;
    bool hovered_ = false;
    QVariantAnimation* thumbAnimation_;
};

}  // namespace tarnwick
