#include "view_components/FloatingGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {
constexpr double kTooltipGap = 6;
constexpr double kAnchoredGap = 6;
constexpr double kPointerGap = 12;
constexpr double kScreenMargin = 8;
}  // namespace

std::optional<FloatingSize> fittedPanelSize(FloatingSize fitting) {
    const double width = std::ceil(fitting.width);
    const double height = std::ceil(fitting.height);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) return std::nullopt;
    return FloatingSize{width, height};
}

FloatingPoint tooltipOrigin(const FloatingRect& anchor, FloatingSize panel) {
    return {anchor.midX() - panel.width / 2, anchor.y - kTooltipGap - panel.height};
}

FloatingPoint tooltipOriginBelow(const FloatingRect& anchor, FloatingSize panel) {
    return {anchor.midX() - panel.width / 2, anchor.maxY() + kTooltipGap};
}

FloatingPoint helpTooltipOrigin(const FloatingRect& anchor, FloatingSize panel, const FloatingRect& bounds) {
    FloatingPoint origin = tooltipOrigin(anchor, panel);
    if (origin.y < bounds.y + kScreenMargin) origin.y = anchor.maxY() + kTooltipGap;
    origin.x = std::max(std::min(origin.x, bounds.maxX() - panel.width - kScreenMargin), bounds.x + kScreenMargin);
    origin.y = std::max(std::min(origin.y, bounds.maxY() - panel.height - kScreenMargin), bounds.y + kScreenMargin);
    return origin;
}

FloatingPoint anchoredPanelOrigin(const FloatingRect& anchor, FloatingSize panel) {
    return {anchor.midX() - panel.width / 2, anchor.maxY() + kAnchoredGap};
}

namespace {

const FloatingRect* visibleFrameAt(FloatingPoint point, std::span<const FloatingScreen> screens, std::size_t mainIndex) {
    if (screens.empty()) return nullptr;
    const auto holding = std::find_if(screens.begin(), screens.end(),
                                      [&](const FloatingScreen& screen) { return screen.frame.contains(point); });
    return holding != screens.end() ? &holding->visibleFrame : &screens[std::min(mainIndex, screens.size() - 1)].visibleFrame;
}

}  // namespace

FloatingRect anchoredPanelFrame(const FloatingRect& anchor, FloatingSize size, std::span<const FloatingScreen> screens,
                                std::size_t mainIndex) {
    const FloatingPoint origin = anchoredPanelOrigin(anchor, size);
    FloatingRect frame{origin.x, origin.y, size.width, size.height};
    const FloatingRect* visible =
        visibleFrameAt({anchor.midX(), anchor.y + anchor.height / 2}, screens, mainIndex);
    if (!visible) return frame;
    if (frame.maxY() > visible->maxY() - kScreenMargin) {
        const double above = anchor.y - kAnchoredGap - size.height;
        if (above >= visible->y + kScreenMargin) {
            frame.y = above;
        } else {
            frame.y = std::max(visible->maxY() - size.height - kScreenMargin, visible->y + kScreenMargin);
        }
    }
    frame.x = std::max(std::min(frame.x, visible->maxX() - size.width - kScreenMargin), visible->x + kScreenMargin);
    return frame;
}

FloatingRect floatingPanelFrame(FloatingPoint anchor, FloatingSize size, std::span<const FloatingScreen> screens,
                                std::size_t mainIndex) {
    FloatingRect frame{anchor.x - size.width / 2, anchor.y - kPointerGap - size.height, size.width, size.height};
    const FloatingRect* holding = visibleFrameAt(anchor, screens, mainIndex);
    if (!holding) return frame;
    const FloatingRect& visible = *holding;
    frame.x = std::max(frame.x, visible.x + kScreenMargin);
    frame.x = std::min(frame.x, visible.maxX() - size.width - kScreenMargin);
    // The top limit is applied last so that it wins: a panel taller than the
    // screen stays below the desktop's top bar.
    frame.y = std::min(frame.y, visible.maxY() - size.height - kScreenMargin);
    frame.y = std::max(frame.y, visible.y + kScreenMargin);
    return frame;
}

}  // namespace tarnwick
