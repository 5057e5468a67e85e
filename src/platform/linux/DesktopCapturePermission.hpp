#pragma once

#include <string>

#include "platform/AccessibilityMonitor.hpp"
#include "platform/CapturePermission.hpp"

namespace tarnwick {

// Capture is trusted when the X display delivers raw input (XInput 2.2) and
// the accessibility bus is on, since without it password fields cannot be
// recognised. In a Wayland session the keys come through the bus itself, so
// the bus being on is all it takes. The display is probed once, at
// construction; the bus state is read lock-free on every call.
class DesktopCapturePermission final : public CapturePermission {
public:
    // `accessibility` must outlive this object.
    explicit DesktopCapturePermission(AccessibilityMonitor& accessibility, bool waylandSession = false);

    bool isTrusted() override;
    std::string unavailableReason() const override;
    // Switches the desktop's accessibility bus on (the user's Grant click).
    void requestAccess() override;
    // Why no request can make capture trusted here (no X11 session, no
    // XInput 2.2); empty when switching the bus on would do.
    const std::string& displayReason() const { return displayReason_; }

private:
    AccessibilityMonitor& accessibility_;
    std::string displayReason_;  // fixed at construction
};

}  // namespace tarnwick
