#pragma once

#include <functional>

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

// How a floating window frames its content: the surface with its corner and
// border, and the padding between its edge and the content. The window paints
// it, so content only draws what lies on it. A translucent fill shows as it
// would over the window's base: nothing on this desktop blurs what lies under
// a panel, and unblurred it would show through the panel's text.
struct FloatingPanelLook {
    QMargins padding{12, 10, 12, 10};
    qreal cornerRadius = 4;
    QColor fill;    // backgroundDeep when left invalid
    QColor border;  // white08 when left invalid
    // How much of the border shows inside the edge: half of a 1-pixel stroke
    // centred on the clipped edge, or a whole border drawn inside it.
    qreal borderWidth = 0.5;

    // The floating panel surface of tooltips and hover panels.
    static FloatingPanelLook surface() { return {}; }
    // The surface with the same padding on every side.
    static FloatingPanelLook surfacePadded(int padding) {
        FloatingPanelLook look;
        look.padding = QMargins(padding, padding, padding, padding);
        return look;
    }
    // A popover: the thin material in a 12-pixel corner.
    static FloatingPanelLook popover();
    bool operator==(const FloatingPanelLook&) const = default;
};

// The borderless window that carries a tooltip or a hover panel: frameless,
// above every window and out of the window manager's hands, shown without
// activation and never focused, so the window under it keeps the keyboard. It
// holds one piece of content at a time, paints the look around it (opaque, its
// corners cut by a mask, where the desktop cannot blend), and belongs to the
// content's anchor: hiding or deleting the anchor or deactivating its window
// reports `anchorLost`.
class FloatingPanel final : public QWidget, public FloatingPanelWindow {
    Q_OBJECT
public:
    FloatingPanel();
    ~FloatingPanel() override;

    // Hosts `content` at its size hint rounded up, inside the look's padding:
    // replaces (and deletes) the earlier content and returns the window's size.
    // Content that measures below one pixel, or not finite, is left
    // unparented and nothing changes.
    std::optional<FloatingSize> setContent(QWidget* content, const FloatingPanelLook& look = {});
    QWidget* container() const { return container_; }
    const FloatingPanelLook& look() const { return look_; }
    // Whether the window blends with what lies under it (a compositor runs).
    bool isTranslucent() const { return testAttribute(Qt::WA_TranslucentBackground); }

    // The widget the shown content belongs to (none: no one); cleared when
    // the window is ordered out.
    void setAnchor(QWidget* anchor);
    QWidget* anchor() const { return anchor_; }

    FloatingSize currentSize() const override;
    bool isShown() const override { return QWidget::isVisible(); }
    void setFrame(const FloatingRect& frame) override;
    void setOrigin(FloatingPoint origin) override;
    void orderFront() override;
    void orderOut() override;
    std::vector<FloatingScreen> screens() const override;
    std::size_t mainScreenIndex() const override;
    void installClickMonitor(std::function<void(bool onPanel)> onLeftMouseDown) override;
    void removeClickMonitor() override;

Q_SIGNALS:
    // The pointer entered (true) or left (false) the panel.
    void hoverChanged(bool hovering);
    // The anchor was hidden or deleted, or its window deactivated.
    void anchorLost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateShape();
    QColor surfaceColor() const;
    void releaseAnchor();
    void loseAnchor();

    QWidget* container_;
    FloatingPanelLook look_;
    QPointer<QWidget> anchor_;
    QPointer<QWidget> anchorWindow_;
    QMetaObject::Connection anchorDestroyed_;
    std::function<void(bool)> clickMonitor_;
};

// A one-shot timer on the Qt event loop.
class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer();
    void schedule(double seconds, std::function<void()> work) override;
    void cancel() override;
    bool isPending() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> work_;
};

}  // namespace tarnwick
