#include "ui/drill/DrillKeyFilter.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <utility>

#include "platform/linux/X11KeyCodeTable.hpp"
#include "ui/shared/ShortcutHints.hpp"

namespace tarnwick {

DrillKeyFilter::DrillKeyFilter(std::function<void(const DrillKeyEvent&)> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {}

DrillKeyFilter::~DrillKeyFilter() { remove(); }

void DrillKeyFilter::install() {
    if (std::exchange(installed_, true)) return;
    qApp->installEventFilter(this);
}

void DrillKeyFilter::remove() {
    if (!std::exchange(installed_, false)) return;
    qApp->removeEventFilter(this);
}

int DrillKeyFilter::drillKeyCode(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) {
        return X11KeyCodeTable::keyCodeForXKeyCode(event.nativeScanCode());
    }
    switch (event.key()) {
    case Qt::Key_Escape: return kDrillEscapeKeyCode;
    case Qt::Key_Backspace: return kDrillBackspaceKeyCode;
    default: return 0;
    }
}

bool DrillKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!installed_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // A modifier alone types nothing: the window follows it (the Ctrl hints).
        if (isModifierKey(key.key())) return QObject::eventFilter(watched, event);
        sink_({drillKeyCode(key), key.text().toStdString()});
        return true;
    }
    case QEvent::InputMethod: {
        const auto& input = static_cast<const QInputMethodEvent&>(*event);
        if (!input.commitString().isEmpty()) sink_({0, input.commitString().toStdString()});
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace tarnwick
