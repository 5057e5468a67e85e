#include "capture/PrivacyRefreshReason.hpp"

#include <array>

namespace tarnwick {

std::string_view rawValue(PrivacyRefreshReason reason) {
    static constexpr std::array<std::string_view, 14> kNames{
        "startup",      "appSwitch",    "focusedWindowChange", "focusedElementChange", "inputSourceChange",
        "systemSleep",  "systemWake",   "screenLock",          "screenUnlock",         "permissionTransition",
        "staleSafetyNet", "synchronousGate", "forcedFollowup", "manual"};
    return kNames[static_cast<std::size_t>(reason)];
}

}  // namespace tarnwick
