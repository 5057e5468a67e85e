#pragma once

#include <QString>
#include <QWidget>

#include "view_components/ShortcutHintState.hpp"

class QVariantAnimation;

namespace tarnwick {

// Whether a Qt key is a modifier (Ctrl, Shift, Alt, AltGr, Meta, Super, Caps
// Lock): its presses and releases are modifier changes, not typed keys.
bool isModifierKey(int key);

// Makes `state` follow Ctrl through an application event filter on modifier
// key presses and releases; the filter never consumes an event. Installs once
// per state; needs a QApplication.
void installShortcutHintMonitor(ShortcutHintState& state);

// The state views below `widget` see: the nearest one provided on it or an
// ancestor, else `ShortcutHintState::defaultState()` (always false).
ShortcutHintState& shortcutHintState(const QWidget* widget);
// Hands `state` to `widget` and everything inside it. `state` must outlive them.
void provideShortcutHintState(QWidget* widget, ShortcutHintState& state);

// A small key hint: the key's text in teal on a teal tinted pill, shown while
// visible and taking no space while not. Showing and hiding scales it from its
// centre with a fade, as long as motion is not reduced.
class ShortcutHintBadge final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutHintBadge(QString key, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    void setKey(const QString& key);
    bool isShown() const { return shown_; }
    // Shows or hides the badge; `animated` runs the scale-and-fade transition.
    void setShown(bool shown, bool animated = true);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    bool shown_ = false;
    qreal presence_ = 0;  // 0 hidden, 1 fully shown; the transition runs between
    QVariantAnimation* transition_ = nullptr;
};

}  // namespace tarnwick
