#include "app/MainWindowShellLayout.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarnwick {

namespace {

constexpr double prominentTitleWidth = 132;
constexpr double prominentLaneWidth = 274;
constexpr double regularTitleWidth = 238;
constexpr double regularLaneWidth = 168;
// What a regular lane may take from the title: the longest tab title stays whole.
constexpr double leastTitleWidth = 96;

bool isProminent(std::optional<StatusChip::Weight> weight) {
    return weight == StatusChip::Weight::prominent || weight == StatusChip::Weight::suggestion;
}

}  // namespace

ToolbarLayout toolbarLayout(const ToolbarInputs& in) {
    ToolbarLayout layout;
    if (!in.surface.showsSidebar()) return layout;
    layout.showsTitleAndLane = true;
    const SidebarTab tab = in.surface.tab;
    const auto exclusive = in.hasDependencies ? in.exclusiveChipWeight : std::nullopt;
    if (isProminent(exclusive)) {
        layout.titleWidth = prominentTitleWidth;
        layout.laneWidth = prominentLaneWidth;
        layout.laneLeftAligned = true;
        layout.laneTakesClicks = true;
    } else {
        layout.titleWidth = regularTitleWidth;
        layout.laneWidth = regularLaneWidth;
        if (in.laneContentWidth > regularLaneWidth) {
            const double leading = regularTitleWidth + regularLaneWidth;
            layout.laneWidth = std::min(std::ceil(in.laneContentWidth), leading - leastTitleWidth);
            layout.titleWidth = leading - layout.laneWidth;
        }
        const bool laneEmpty = !in.hasDependencies ? true
                               : exclusive         ? false
                               : tab == SidebarTab::settings ? true
                                                             : in.independentChipCount == 0;
        layout.laneTakesClicks = !laneEmpty;
    }
    layout.showsIndependentChips = in.hasDependencies && tab != SidebarTab::settings;
    layout.independentChipsCoexist = exclusive.has_value();
    if (in.registeredControls == ToolbarTabControls::overviewRangeAndShare ||
        in.registeredControls == ToolbarTabControls::trendsRange) {
        layout.controls = in.registeredControls;
    } else if (tab == SidebarTab::keyboard) {
        layout.controls = ToolbarTabControls::keyboardLegend;
    }
    return layout;
}

MainWindowConfiguration windowConfiguration(const MainWindowSurface& surface) {
    MainWindowConfiguration configuration;
    if (surface.showsSidebar()) configuration.sidebarDividerX = shell_metrics::dividerX;
    return configuration;
}

std::optional<Rect> repairedFrame(const Rect& frame, double contentWidth, double contentHeight, double wantedWidth,
                                  double wantedHeight) {
    if (std::abs(contentWidth - wantedWidth) <= shell_metrics::contentDriftTolerance &&
        std::abs(contentHeight - wantedHeight) <= shell_metrics::contentDriftTolerance) {
        return std::nullopt;
    }
    // y grows downwards here: keeping the top edge keeps y.
    return Rect{frame.x, frame.y, wantedWidth + (frame.width - contentWidth),
                wantedHeight + (frame.height - contentHeight)};
}

Rect sidebarCellRect(SidebarTab tab, double railHeight) {
    using namespace sidebar_metrics;
    const double x = (railWidth - cellSide) / 2;
    if (group(tab) == SidebarGroup::bottom) return {x, railHeight - groupInset - cellSide, cellSide, cellSide};
    const auto index = static_cast<double>(static_cast<std::size_t>(tab));
    return {x, groupInset + index * (cellSide + itemSpacing), cellSide, cellSide};
}

Rect sidebarBadgeRect(const Rect& cell) {
    using namespace sidebar_metrics;
    // Its top-trailing corner on the cell's, then moved 3 right and 3 up.
    return {cell.x + cell.width - badgeSide + badgeOffset, cell.y - badgeOffset, badgeSide, badgeSide};
}

Rect sidebarSelectionBarRect(const Rect& cell) {
    using namespace sidebar_metrics;
    return {cell.x - barShift, cell.y + (cell.height - barHeight) / 2, barWidth, barHeight};
}

SidebarItemLook sidebarItemLook(bool isSelected, bool isHovered) {
    if (isSelected) return SidebarItemLook::selected;
    return isHovered ? SidebarItemLook::hovered : SidebarItemLook::idle;
}

}  // namespace tarnwick
