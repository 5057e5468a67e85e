#include "platform/linux/DesktopCapturePermission.hpp"

#include "platform/linux/X11KeyEventSource.hpp"

namespace tarnwick {

DesktopCapturePermission::DesktopCapturePermission(AccessibilityMonitor& accessibility, bool waylandSession)
    : accessibility_(accessibility),
      displayReason_(waylandSession ? std::string() : rawInputUnavailableReason().value_or(std::string())) {}

bool DesktopCapturePermission::isTrusted() { return displayReason_.empty() && accessibility_.isEnabled(); }

void DesktopCapturePermission::requestAccess() {
    if (displayReason_.empty()) accessibility_.requestEnable();
}

std::string DesktopCapturePermission::unavailableReason() const {
    if (!displayReason_.empty()) return displayReason_;
    if (!accessibility_.isEnabled()) {
        return "Accessibility is switched off: without it password fields cannot be recognised, so typing is not "
               "recorded.";
    }
    return {};
}

}  // namespace tarnwick
