#pragma once

#include <optional>

#include "app/MainWindowNavigationState.hpp"
#include "view_components/StatusChip.hpp"

namespace tarnwick {

// The window's fixed geometry, in points.
namespace shell_metrics {
inline constexpr double contentWidth = 800;
inline constexpr double contentHeight = 500;
inline constexpr double dividerX = 63;            // the sidebar divider, from the content's leading edge
inline constexpr double dividerWidth = 1;
inline constexpr double contentDriftTolerance = 0.5;  // larger drifts are repaired
inline constexpr double titleLeadingInset = 14;
inline constexpr double controlsTrailingInset = 8;
inline constexpr double chipSpacing = 8;
inline constexpr double overviewControlsSpacing = 8;
inline constexpr double shareButtonSide = 28;
}  // namespace shell_metrics

// What the toolbar's trailing side holds for the selected tab.
enum class ToolbarTabControls { none, overviewRangeAndShare, trendsRange, keyboardLegend };

// How the toolbar lays out its title and chip lane on one surface.
struct ToolbarLayout {
    bool showsTitleAndLane = false;   // false: a 1 × 1 placeholder only
    double titleWidth = 0;
    double laneWidth = 0;
    bool laneLeftAligned = false;     // else centred
    bool laneTakesClicks = false;
    bool showsIndependentChips = false;
    bool independentChipsCoexist = false;  // shrunk beside a shown exclusive chip
    ToolbarTabControls controls = ToolbarTabControls::none;
};

// What the toolbar sees of the chip centre and the selected tab's registration.
struct ToolbarInputs {
    MainWindowSurface surface;
    bool hasDependencies = true;  // false: the lane reads no chips
    std::optional<StatusChip::Weight> exclusiveChipWeight;
    int independentChipCount = 0;
    // The kind of the registration that belongs to the selected tab, if any.
    ToolbarTabControls registeredControls = ToolbarTabControls::none;
    // The width the lane's chips take uncut; a regular lane narrower than
    // that widens into the title's room, the title keeping what it needs.
    double laneContentWidth = 0;
};

ToolbarLayout toolbarLayout(const ToolbarInputs& inputs);

// The window configuration that goes with a surface: the divider sits at 63
// only while the dashboard shows its sidebar.
struct MainWindowConfiguration {
    double contentWidth = shell_metrics::contentWidth;
    double contentHeight = shell_metrics::contentHeight;
    bool hidesZoomButton = true;
    std::optional<double> sidebarDividerX;  // none: hidden

    bool operator==(const MainWindowConfiguration&) const = default;
};

MainWindowConfiguration windowConfiguration(const MainWindowSurface& surface);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The frame that restores the content size when the content drifted more
// than half a point: same top-left, same frame-to-content difference. None
// when the content is within tolerance.
std::optional<Rect> repairedFrame(const Rect& frame, double contentWidth, double contentHeight, double wantedWidth,
                                  double wantedHeight);

// The sidebar rail's geometry, in the rail's own points.
namespace sidebar_metrics {
inline constexpr double railWidth = 64;
inline constexpr double cellSide = 36;
inline constexpr double cellCornerRadius = 10;
inline constexpr double groupInset = 14;  // top group from the top, bottom group from the bottom
inline constexpr double itemSpacing = 8;
inline constexpr double badgeSide = 14;
inline constexpr double badgeOffset = 3;  // right of and above the cell's top-trailing corner
inline constexpr double badgeCornerRadius = 4;
inline constexpr double barWidth = 3;
inline constexpr double barHeight = 20;
inline constexpr double barCornerRadius = 1.5;
inline constexpr double barShift = 14;  // left of the cell's leading edge
}  // namespace sidebar_metrics

// The icon cell of `tab` in a rail `railHeight` high.
Rect sidebarCellRect(SidebarTab tab, double railHeight);
Rect sidebarBadgeRect(const Rect& cell);
Rect sidebarSelectionBarRect(const Rect& cell);

// How one rail item is painted: selection wins over hover.
enum class SidebarItemLook { selected, hovered, idle };
SidebarItemLook sidebarItemLook(bool isSelected, bool isHovered);

}  // namespace tarnwick
