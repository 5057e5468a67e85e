#include "menu_bar/MenuBarAppearanceMode.hpp"

namespace tarnwick {

std::string_view rawValue(MenuBarAppearanceMode mode) {
    switch (mode) {
        case MenuBarAppearanceMode::dark:
            return "dark";
        case MenuBarAppearanceMode::light:
            return "light";
        case MenuBarAppearanceMode::automatic:
            break;
    }
    return "auto";
}

MenuBarAppearanceMode parseMenuBarAppearanceMode(std::string_view text) {
    for (const auto mode : kMenuBarAppearanceModes) {
        if (rawValue(mode) == text) return mode;
    }
    return MenuBarAppearanceMode::automatic;
}

bool menuBarIsDark(MenuBarAppearanceMode mode, bool systemIsDark) {
    switch (mode) {
        case MenuBarAppearanceMode::dark:
            return true;
        case MenuBarAppearanceMode::light:
            return false;
        case MenuBarAppearanceMode::automatic:
            break;
    }
    return systemIsDark;
}

}  // namespace tarnwick
