#include "app/SidebarTab.hpp"

#include <cstddef>

namespace tarnwick {

namespace {

struct SidebarTabRow {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    std::string_view digit;
};

constexpr std::array<SidebarTabRow, 7> sidebarTabRows{{
    {"overview", "Dashboard", "square.grid.2x2", "1"},
    {"insights", "Insights", "brain.head.profile", "2"},
    {"keyboard", "Keyboard", "keyboard", "3"},
    {"words", "Words", "textformat.abc", "4"},
    {"trends", "Trends", "chart.xyaxis.line", "5"},
    {"training", "Training", "dumbbell", "6"},
    {"settings", "Settings", "gearshape", "7"},
}};

const SidebarTabRow& rowOf(SidebarTab tab) { return sidebarTabRows[static_cast<std::size_t>(tab)]; }

}  // namespace

std::string_view rawValue(SidebarTab tab) { return rowOf(tab).raw; }
std::string_view title(SidebarTab tab) { return rowOf(tab).title; }
std::string_view symbolName(SidebarTab tab) { return rowOf(tab).symbol; }
std::string_view shortcutDigit(SidebarTab tab) { return rowOf(tab).digit; }

std::optional<SidebarTab> sidebarTabFromRawValue(std::string_view text) {
    for (SidebarTab tab : allSidebarTabs) {
        if (rowOf(tab).raw == text) return tab;
    }
    return std::nullopt;
}

std::optional<SidebarTab> sidebarTabForShortcutDigit(std::string_view digit) {
    for (SidebarTab tab : allSidebarTabs) {
        if (rowOf(tab).digit == digit) return tab;
    }
    return std::nullopt;
}

SidebarGroup group(SidebarTab tab) { return tab == SidebarTab::settings ? SidebarGroup::bottom : SidebarGroup::top; }

}  // namespace tarnwick
