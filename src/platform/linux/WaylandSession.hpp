#pragma once

#include <optional>
#include <string>

namespace tarnwick {

// Why capture cannot run in this session, when it is a Wayland session: raw X
// events there only show what X programs receive and miss every native
// Wayland program, so capture would silently record part of the typing.
std::optional<std::string> waylandSessionReason();
// The same decision from the session's variables, for tests.
std::optional<std::string> waylandSessionReason(const char* sessionType, const char* waylandDisplay);
// Whether this is a Wayland session (the same rule): capture then listens on
// the accessibility bus instead of the X display.
bool isWaylandSession();

}  // namespace tarnwick
