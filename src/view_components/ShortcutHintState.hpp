#pragma once

#include <functional>
#include <memory>

#include "shared/Signal.hpp"

namespace tarnwick {

// Whether the shortcut modifier (Ctrl here) is held, for views that show key
// badges while it is. One state lives for the whole run; main thread only.
class ShortcutHintState : public std::enable_shared_from_this<ShortcutHintState> {
public:
    // Called by the monitor for each modifier change the application sees,
    // with whether the shortcut modifier is now down.
    using ModifierHandler = std::function<void(bool shortcutModifierDown)>;
    // Installs the application-wide modifier monitor, which calls the handler,
    // and returns its token. The monitor stays installed for the process.
    using MonitorInstaller = std::function<std::shared_ptr<void>(ModifierHandler)>;

    static std::shared_ptr<ShortcutHintState> create();
    // The state views see when none was handed to them: never started, so
    // always false.
    static ShortcutHintState& defaultState();

    // Installs the monitor once; later calls do nothing. The handler holds the
    // state weakly, so a released state simply stops following the keys.
    void start(const MonitorInstaller& install);
    bool isStarted() const { return static_cast<bool>(monitor_); }

    bool isCommandHeld() const { return isCommandHeld_; }
    // Notifies only on a change of the flag.
    Signal<bool> commandHeldChanged;

    // The monitor's handling of one modifier change.
    void modifierChanged(bool shortcutModifierDown);

private:
    ShortcutHintState() = default;
    bool isCommandHeld_ = false;
    std::shared_ptr<void> monitor_;  // token of the installed monitor; empty until `start`
};

}  // namespace tarnwick
