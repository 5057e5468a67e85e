#pragma once

#include <optional>
#include <string>
#include <vector>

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
// What a user of this session must do once access is granted for the
// programs already open to be recorded: Qt looks at the desktop's switch only
// when a program starts, so the Qt programs running off the accessibility bus
// need a restart (on KDE Plasma, nearly all: a new login; GTK 3 programs
// there are recorded at once). Empty outside a
// Wayland session, where capture does not depend on the programs, and when
// no program needs it. Blocks for the bus's answers (1 s at most each): never
// on the GUI thread.
std::string restartAfterGrantNote();
// The same from the session's facts, for tests.
std::string restartAfterGrantNote(bool wayland, const char* currentDesktop, const std::vector<std::string>& programs);
// Which programs a Wayland session never records, for the user to know
// before meeting them; empty outside one. Does not block.
std::string unrecordedProgramsNote();
std::string unrecordedProgramsNote(bool wayland);
// The names of this user's Qt programs (other than this one) that have no
// connection to the accessibility bus, as their user knows them (see
// knownProgramName), sorted; blocks as above.
std::vector<std::string> qtProgramsOffTheAccessibilityBus();

}  // namespace tarnwick
