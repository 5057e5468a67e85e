#include "platform/linux/WaylandSession.hpp"

#include <cstdlib>
#include <string_view>

namespace tarnwick {

std::optional<std::string> waylandSessionReason(const char* sessionType, const char* waylandDisplay) {
    // The session type says it when the login manager set it; without it, a
    // Wayland display to talk to gives the session away.
    const bool wayland = sessionType && *sessionType ? std::string_view(sessionType) == "wayland"
                                                     : waylandDisplay && *waylandDisplay;
    if (!wayland) return std::nullopt;
    return std::string(
        "Capture is unavailable in a Wayland session: keystrokes typed into Wayland programs cannot be seen. "
        "Log in to an X11 session to record typing.");
}

std::optional<std::string> waylandSessionReason() {
    return waylandSessionReason(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

bool isWaylandSession() { return waylandSessionReason().has_value(); }

}  // namespace tarnwick
