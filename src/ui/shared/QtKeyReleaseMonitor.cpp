#include "ui/shared/QtKeyReleaseMonitor.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tarnwick {

QtKeyReleaseMonitor::~QtKeyReleaseMonitor() { remove(); }

void QtKeyReleaseMonitor::install(std::function<void(const std::string&)> onRelease) {
    if (!onRelease_ && QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    onRelease_ = std::move(onRelease);
}

void QtKeyReleaseMonitor::remove() {
    if (onRelease_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    onRelease_ = nullptr;
}

bool QtKeyReleaseMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A release reaches the filter once per receiver along its way (the
    // window, the focus widget, its parents while it is ignored); the first
    // widget to get it counts.
    if (event->type() == QEvent::KeyRelease && onRelease_ && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        const bool seen = key == lastEvent_ && key->timestamp() == lastTimestamp_ && lastReceiver_ &&
                          widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_);
        lastEvent_ = key;
        lastTimestamp_ = key->timestamp();
        lastReceiver_ = widget;
        if (!seen && !key->isAutoRepeat() && !key->text().isEmpty()) {
            const auto text = key->text().toStdString();
            auto handler = onRelease_;  // the handler may remove the monitor
            handler(text);
        }
    }
    return false;
}

}  // namespace tarnwick
