#include "ui/shared/QtMainThreadExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tarnwick {

QtMainThreadExecutor::QtMainThreadExecutor() {
    moveToThread(QCoreApplication::instance()->thread());
}

void QtMainThreadExecutor::post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool QtMainThreadExecutor::isMainThread() const {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace tarnwick
