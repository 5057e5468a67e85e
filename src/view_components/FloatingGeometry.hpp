#pragma once

#include <optional>
#include <span>
#include <string>

namespace tarnwick {

// Screen geometry of the floating panels, in logical pixels of the virtual
// desktop with y growing downwards (as the desktop reports it).
struct FloatingPoint {
    double x = 0;
    double y = 0;
    bool operator==(const FloatingPoint&) const = default;
};

struct FloatingSize {
    double width = 0;
    double height = 0;
    bool operator==(const FloatingSize&) const = default;
};

struct FloatingRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    bool contains(FloatingPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool operator==(const FloatingRect&) const = default;
};

struct FloatingScreen {
    FloatingRect frame;
    FloatingRect visibleFrame;  // without panels and docks of the desktop
};

// Who opened a floating panel. Absent owners are equal to each other and
// differ from every present one.
using FloatingPanelOwner = std::optional<std::string>;

// The size a panel gets for content that measures `fitting`: both sides
// rounded up to whole pixels; nothing when either is below 1 or not finite.
std::optional<FloatingSize> fittedPanelSize(FloatingSize fitting);

// The text tooltip: centred above its anchor with a 6-pixel gap; not kept on
// screen, so an anchor at the top of the screen puts it partly off screen.
FloatingPoint tooltipOrigin(const FloatingRect& anchor, FloatingSize panel);

// The text tooltip of an anchor that stands under what it speaks of: centred
// below it with the same gap.
FloatingPoint tooltipOriginBelow(const FloatingRect& anchor, FloatingSize panel);

// A help text's tooltip: centred above its anchor with the same gap, below it
// when there is no room above inside `bounds` (the anchor's window), and kept
// 8 pixels inside `bounds`; the left and top limits win when it does not fit.
FloatingPoint helpTooltipOrigin(const FloatingRect& anchor, FloatingSize panel, const FloatingRect& bounds);

// An anchored hover panel: centred below its anchor with a 6-pixel gap.
FloatingPoint anchoredPanelOrigin(const FloatingRect& anchor, FloatingSize panel);

// Where an anchored hover panel shows: at `anchoredPanelOrigin`, kept 8 pixels
// inside the visible frame of the screen that holds the anchor (else
// `screens[mainIndex]`): above the anchor, with the same gap, when it does not
// fit below but fits above, else pushed up as far as the top limit allows; the
// left limit wins when it is wider than the screen. Without screens it stays
// at the origin.
FloatingRect anchoredPanelFrame(const FloatingRect& anchor, FloatingSize size, std::span<const FloatingScreen> screens,
                                std::size_t mainIndex = 0);

// A chart tooltip at the pointer: centred on it with its bottom edge 12 pixels
// above, kept 8 pixels inside the visible frame of the screen that holds the
// point (else `screens[mainIndex]`); the right and top limits win when the
// panel does not fit. Without screens the origin is left as it is.
FloatingRect floatingPanelFrame(FloatingPoint anchor, FloatingSize size, std::span<const FloatingScreen> screens,
                                std::size_t mainIndex = 0);

}  // namespace tarnwick
