#include "view_components/ShortcutHintState.hpp"

namespace tarnwick {

std::shared_ptr<ShortcutHintState> ShortcutHintState::create() {
    return std::shared_ptr<ShortcutHintState>(new ShortcutHintState());
}

ShortcutHintState& ShortcutHintState::defaultState() {
    static const std::shared_ptr<ShortcutHintState> state = create();
    return *state;
}

void ShortcutHintState::start(const MonitorInstaller& install) {
    if (monitor_) return;
    std::weak_ptr<ShortcutHintState> weak = weak_from_this();
    monitor_ = install([weak](bool down) {
        if (auto state = weak.lock()) state->modifierChanged(down);
    });
    // A monitor that hands back no token still counts as installed.
    if (!monitor_) monitor_ = std::make_shared<int>(0);
}

void ShortcutHintState::modifierChanged(bool shortcutModifierDown) {
    if (shortcutModifierDown == isCommandHeld_) return;
    isCommandHeld_ = shortcutModifierDown;
    commandHeldChanged.emit(isCommandHeld_);
}

}  // namespace tarnwick
