#pragma once

#include <QAbstractButton>
#include <QLabel>

#include <functional>

namespace tarnwick {

// Accessible stand-ins for what a view paints itself. Each covers where its
// part is drawn, draws nothing and takes no pointer input (the view keeps the
// pointer), so a screen reader finds the part by its name, in its place and
// order. Keep them over their parts.

// Text the parent paints: read as a label with `text`.
class AccessibleTextRegion final : public QLabel {
    Q_OBJECT
public:
    explicit AccessibleTextRegion(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button the parent paints: a named push button whose press (a screen
// reader's action) runs `action` once control is back in the event loop, so
// an action that removes the parent is safe.
class AccessibleButtonRegion final : public QAbstractButton {
    Q_OBJECT
public:
    AccessibleButtonRegion(const QString& name, std::function<void()> action, QWidget* parent);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> action_;
};

}  // namespace tarnwick
