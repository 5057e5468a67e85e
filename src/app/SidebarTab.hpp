#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarnwick {

// The dashboard's tabs, in sidebar order.
enum class SidebarTab { overview, insights, keyboard, words, trends, training, settings };

inline constexpr std::array<SidebarTab, 7> allSidebarTabs{
    SidebarTab::overview, SidebarTab::insights, SidebarTab::keyboard, SidebarTab::words,
    SidebarTab::trends,   SidebarTab::training, SidebarTab::settings};

enum class SidebarGroup { top, bottom };

// "overview", "insights", ... (telemetry tags and start-up keys use it).
std::string_view rawValue(SidebarTab tab);
// The tab of exactly that raw value; none for any other text.
std::optional<SidebarTab> sidebarTabFromRawValue(std::string_view text);
// "Dashboard", "Insights", "Keyboard", "Words", "Trends", "Training", "Settings".
std::string_view title(SidebarTab tab);
// The symbol's name in the symbol set ("square.grid.2x2", ...).
std::string_view symbolName(SidebarTab tab);
// "1" to "7": the digit that selects the tab with Ctrl.
std::string_view shortcutDigit(SidebarTab tab);
// The tab that Ctrl with `digit` selects; none unless the text is one of "1" to "7".
std::optional<SidebarTab> sidebarTabForShortcutDigit(std::string_view digit);
// Settings sits alone in the bottom group.
SidebarGroup group(SidebarTab tab);

}  // namespace tarnwick
