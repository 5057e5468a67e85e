#include "platform/linux/WaylandSession.hpp"

#include <cstdlib>
#include <string_view>

namespace tarnwick {

std::optional<std::string> waylandSessionReason(const char* sessionType, const char* waylandDisplay) {
    const bool wayland = (sessionType && std::string_view(sessionType) == "wayland") ||
                         (waylandDisplay && *waylandDisplay);
    if (!wayland) return std::nullopt;
    return std::string(
        "Capture is unavailable in a Wayland session: keystrokes typed into Wayland programs cannot be seen. "
        "Log in to an X11 session to record typing.");
}

std::optional<std::string> waylandSessionReason() {
    return waylandSessionReason(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

}  // namespace tarnwick
