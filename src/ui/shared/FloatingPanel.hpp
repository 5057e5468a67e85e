#pragma once

#include <functional>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

// The borderless window that carries a tooltip or a hover panel: frameless,
// above every window, shown without activation and never focused, so the
// window under it keeps the keyboard. It holds one piece of content at a time.
class FloatingPanel final : public QWidget, public FloatingPanelWindow {
    Q_OBJECT
public:
    FloatingPanel();
    ~FloatingPanel() override;

    // Hosts `content` sized to its size hint rounded up: replaces (and deletes)
    // the earlier content and returns the size. Content that measures below one
    // pixel, or not finite, is left unparented and nothing changes.
    std::optional<FloatingSize> setContent(QWidget* content);
    QWidget* container() const { return container_; }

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* container_;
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
