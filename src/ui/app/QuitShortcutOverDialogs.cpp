#include "ui/app/QuitShortcutOverDialogs.hpp"

#include <utility>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

namespace tarnwick {

QuitShortcutOverDialogs::QuitShortcutOverDialogs(QApplication& app, std::function<void()> requestQuit)
    : app_(app), requestQuit_(std::move(requestQuit)) {
    app_.installEventFilter(this);
}

QuitShortcutOverDialogs::~QuitShortcutOverDialogs() { app_.removeEventFilter(this); }

bool QuitShortcutOverDialogs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !QApplication::activeModalWidget()) return false;
    // Each key press reaches the filter once per object it is sent to: the
    // window first, then its focus widget. Only the window's counts.
    if (!watched->isWindowType()) return false;
    if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Quit)) return false;
    // Queued, so the dialog's own loop is not ended from inside its key handling.
    QTimer::singleShot(0, this, [this] { requestQuit_(); });
    return true;
}

}  // namespace tarnwick
