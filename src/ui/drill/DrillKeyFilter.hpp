#pragma once

#include <QObject>
#include <functional>

#include "drills/DrillEngine.hpp"

class QKeyEvent;

namespace tarnwick {

// While installed, every typed key of the application goes to `sink` and
// nothing else: key presses (with their engine key code), input-method commits
// (composed characters) and shortcut overrides are consumed, so no menu item
// or shortcut fires. Key releases and the presses of modifiers alone pass on,
// so whatever follows the keys held (the Ctrl hints, key-up sounds) stays true.
class DrillKeyFilter final : public QObject {
    Q_OBJECT
public:
    explicit DrillKeyFilter(std::function<void(const DrillKeyEvent&)> sink, QObject* parent = nullptr);
    ~DrillKeyFilter() override;
    void install();
    void remove();
    bool isInstalled() const { return installed_; }

    // The engine key code of a Qt key event: the keys that act (Escape,
    // Backspace, Tab, Return, Delete, Space) by their Qt key, whatever their
    // key code; a typed key by its X key code, or 0 without one or on the code
    // of an acting key.
    static int drillKeyCode(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const DrillKeyEvent&)> sink_;
    bool installed_ = false;
};

}  // namespace tarnwick
