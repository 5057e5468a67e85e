#include "ui/drill/DrillKeyFilter.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <cstdint>
#include <utility>

#include "platform/VirtualKeyCode.hpp"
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

namespace {

// Keys that act rather than type, known by their Qt key (the keysym): an
// on-screen keyboard, a virtual keyboard or remote input puts any key on any
// key code, so a letter may arrive on the code of Backspace or Escape.
struct ActingKey {
    int qtKey;
    std::uint16_t keyCode;
};
constexpr ActingKey kActingKeys[] = {
    {Qt::Key_Escape, kDrillEscapeKeyCode},       {Qt::Key_Backspace, kDrillBackspaceKeyCode},
    {Qt::Key_Tab, VirtualKeyCode::tab},          {Qt::Key_Backtab, VirtualKeyCode::tab},
    {Qt::Key_Return, VirtualKeyCode::returnKey}, {Qt::Key_Enter, VirtualKeyCode::keypadEnter},
    {Qt::Key_Delete, VirtualKeyCode::forwardDelete}, {Qt::Key_Space, VirtualKeyCode::space},
};

}  // namespace

int DrillKeyFilter::drillKeyCode(const QKeyEvent& event) {
    for (const auto& acting : kActingKeys)
        if (event.key() == acting.qtKey) return acting.keyCode;
    if (event.nativeScanCode() == 0) return 0;
    const std::uint16_t code = X11KeyCodeTable::keyCodeForXKeyCode(event.nativeScanCode());
    for (const auto& acting : kActingKeys)
        if (code == acting.keyCode) return 0;  // a typed key on an acting key's code: no place of its own
    return code;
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
