#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarnwick {

// Keeps a window off the taskbar (and pager) while asked to: the X11 window
// state _NET_WM_STATE_SKIP_TASKBAR, asked of the window manager each time the
// window is shown, since a new mapping starts without it. Nothing elsewhere.
class TaskbarPresence final : public QObject {
    Q_OBJECT
public:
    explicit TaskbarPresence(QWidget& window);

    bool skipsTaskbar() const { return skip_; }
    void setSkipsTaskbar(bool skip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<QWidget> window_;
    bool skip_ = false;
};

}  // namespace tarnwick
