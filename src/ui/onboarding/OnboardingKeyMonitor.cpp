#include "ui/onboarding/OnboardingKeyMonitor.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include <utility>

namespace tarnwick {

namespace {

bool isQuitShortcut(const QKeyEvent& event) {
    return QKeySequence(event.keyCombination()).matches(QKeySequence(QKeySequence::Quit)) == QKeySequence::ExactMatch;
}

}  // namespace

OnboardingKeyMonitor::OnboardingKeyMonitor(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {}

OnboardingKeyMonitor::~OnboardingKeyMonitor() { remove(); }

void OnboardingKeyMonitor::install() {
    if (std::exchange(installed_, true)) return;
    qApp->installEventFilter(this);
}

void OnboardingKeyMonitor::remove() {
    if (!std::exchange(installed_, false)) return;
    qApp->removeEventFilter(this);
}

bool OnboardingKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (!installed_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isQuitShortcut(key)) return false;
        event->accept();
        return true;
    }
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isQuitShortcut(key)) return false;
        // A key press reaches every filter once per receiver it is sent to;
        // only the first delivery (to the focus widget or window) counts.
        if (!watched->isWidgetType() && !watched->isWindowType()) return true;
        KeyDown down;
        down.isReturn = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        down.isEscape = key.key() == Qt::Key_Escape;
        down.isAutoRepeat = key.isAutoRepeat();
        down.text = key.text();
        if (handlers_.keyDown) handlers_.keyDown(down);
        return true;
    }
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (!key.isAutoRepeat() && handlers_.keyUp && (watched->isWidgetType() || watched->isWindowType())) {
            handlers_.keyUp(key.text());
        }
        return false;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace tarnwick
