#pragma once

#include <array>
#include <string_view>

namespace tarnwick {

// Whether the tray popup follows the desktop's light or dark appearance or
// forces one of them. Stored by its raw text in "menuBarAppearanceMode".
enum class MenuBarAppearanceMode { automatic, dark, light };

inline constexpr std::array<MenuBarAppearanceMode, 3> kMenuBarAppearanceModes = {
    MenuBarAppearanceMode::automatic, MenuBarAppearanceMode::dark, MenuBarAppearanceMode::light};

// "auto", "dark" or "light".
std::string_view rawValue(MenuBarAppearanceMode mode);
// The mode of a stored text; anything but an exact raw value is `automatic`.
MenuBarAppearanceMode parseMenuBarAppearanceMode(std::string_view text);
// Whether the popup is drawn dark in `mode`, given the desktop's own setting.
bool menuBarIsDark(MenuBarAppearanceMode mode, bool systemIsDark);

}  // namespace tarnwick
