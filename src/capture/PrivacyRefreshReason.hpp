#pragma once

#include <string_view>

namespace tarnwick {

// Why a privacy refresh was asked for; the raw value is the case name.
enum class PrivacyRefreshReason {
    startup,
    appSwitch,
    focusedWindowChange,
    focusedElementChange,
    inputSourceChange,
    systemSleep,
    systemWake,
    screenLock,
    screenUnlock,
    permissionTransition,
    staleSafetyNet,
    synchronousGate,
    forcedFollowup,
    manual,
};

std::string_view rawValue(PrivacyRefreshReason reason);

}  // namespace tarnwick
