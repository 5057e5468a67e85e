#include "ui/shared/AccessibleRegions.hpp"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarnwick {

AccessibleTextRegion::AccessibleTextRegion(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
}

void AccessibleTextRegion::paintEvent(QPaintEvent*) {}

AccessibleButtonRegion::AccessibleButtonRegion(const QString& name, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setText(name);
    setAccessibleName(name);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!action_) return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), action_, Qt::QueuedConnection);
    });
}

void AccessibleButtonRegion::paintEvent(QPaintEvent*) {}

}  // namespace tarnwick
