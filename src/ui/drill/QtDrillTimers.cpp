#include "ui/drill/QtDrillTimers.hpp"

#include <QPointer>
#include <QTimer>

namespace tarnwick {

std::shared_ptr<void> QtDrillTimers::schedule(double seconds, bool repeating, std::function<void()> fire) {
    auto* timer = new QTimer(owner_);
    timer->setSingleShot(!repeating);
    timer->setInterval(static_cast<int>(seconds * 1000));
    QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
    timer->start();
    // Dropping the handle stops the timer; the owner deletes it when gone first.
    return std::shared_ptr<void>(nullptr, [guard = QPointer<QTimer>(timer)](void*) {
        if (!guard) return;
        guard->stop();
        guard->deleteLater();
    });
}

}  // namespace tarnwick
