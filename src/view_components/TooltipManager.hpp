#pragma once

#include <functional>
#include <optional>
#include <string>

#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

// How a tooltip is laid out and placed: by default the info tooltip's column,
// centred above its anchor wherever that puts it; a help text is as wide as
// its words and is kept inside `bounds` (its window) when given.
struct TooltipPlacement {
    bool fitToText = false;
    std::optional<FloatingRect> bounds;
    bool below = false;  // under the anchor instead of above it (no bounds)
    bool operator==(const TooltipPlacement&) const = default;
};

// The one text tooltip: who owns it, what it shows, and when it hides. The
// pointer may travel from the anchor onto the tooltip (to reach "Copy Path"):
// leaving an anchor hides after 0.22 s, leaving the tooltip after 0.05 s, and
// a request from an owner that lost the tooltip changes nothing. Main thread.
class TooltipManager {
public:
    static constexpr double kAnchorExitDelay = 0.22;
    static constexpr double kPanelExitDelay = 0.05;

    // Builds the tooltip's content for the texts (as wide as the text when
    // `fitToText`) and hosts it in `panel`.
    using TooltipContentHost = std::function<std::optional<FloatingSize>(
        const std::string& text, const std::optional<std::string>& copyable, bool fitToText)>;

    // `panel` and `hideTimer` must outlive the manager.
    TooltipManager(FloatingPanelWindow& panel, OneShotTimer& hideTimer, TooltipContentHost hostContent);

    // Shows or moves the tooltip for an anchor at `anchorOnScreen`; an anchor
    // outside any window (nullopt) records the owner and shows nothing.
    void show(const std::string& text, const std::optional<std::string>& copyableText,
              const std::optional<FloatingRect>& anchorOnScreen, const FloatingPanelOwner& owner,
              const TooltipPlacement& placement = {});
    // The pointer entered or left the tooltip window itself.
    void panelHoverChanged(bool hovering);
    // The pointer left the anchor of `owner`.
    void requestHide(const FloatingPanelOwner& owner);
    void hideNow(const FloatingPanelOwner& owner);
    void scheduleHide(const FloatingPanelOwner& owner, double seconds);

    const FloatingPanelOwner& trackingOwner() const { return trackingOwner_; }
    const std::optional<std::string>& currentText() const { return currentText_; }
    const std::optional<std::string>& currentCopyableText() const { return currentCopyableText_; }
    bool isHoveringPanel() const { return isHoveringPanel_; }

private:
    void hideIfIdle(const FloatingPanelOwner& owner);

    FloatingPanelWindow& panel_;
    OneShotTimer& hideTimer_;
    TooltipContentHost hostContent_;
    FloatingPanelOwner trackingOwner_;
    // The owner whose tooltip the window shows: moving to another anchor with
    // the same texts hands the shown content over to that anchor's owner.
    FloatingPanelOwner contentOwner_;
    std::optional<std::string> currentText_;
    std::optional<std::string> currentCopyableText_;
    bool currentFitsText_ = false;
    bool isHoveringPanel_ = false;
};

}  // namespace tarnwick
