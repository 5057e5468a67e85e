#include "view_components/TooltipManager.hpp"

#include <utility>

namespace tarnwick {

TooltipManager::TooltipManager(FloatingPanelWindow& panel, OneShotTimer& hideTimer, TooltipContentHost hostContent)
    : panel_(panel), hideTimer_(hideTimer), hostContent_(std::move(hostContent)) {}

namespace {

FloatingPoint originFor(const FloatingRect& anchor, FloatingSize size, const TooltipPlacement& placement) {
    if (placement.bounds) return helpTooltipOrigin(anchor, size, *placement.bounds);
    return placement.below ? tooltipOriginBelow(anchor, size) : tooltipOrigin(anchor, size);
}

}  // namespace

void TooltipManager::show(const std::string& text, const std::optional<std::string>& copyableText,
                          const std::optional<FloatingRect>& anchorOnScreen, const FloatingPanelOwner& owner,
                          const TooltipPlacement& placement) {
    hideTimer_.cancel();
    trackingOwner_ = owner;
    if (!anchorOnScreen) return;
    if (currentText_ == text && currentCopyableText_ == copyableText && currentFitsText_ == placement.fitToText) {
        contentOwner_ = owner;
        panel_.setOrigin(originFor(*anchorOnScreen, panel_.currentSize(), placement));
        panel_.orderFront();
        return;
    }
    const std::optional<FloatingSize> size = hostContent_(text, copyableText, placement.fitToText);
    if (!size) return;
    currentText_ = text;
    currentCopyableText_ = copyableText;
    currentFitsText_ = placement.fitToText;
    contentOwner_ = owner;
    const FloatingPoint origin = originFor(*anchorOnScreen, *size, placement);
    panel_.setFrame({origin.x, origin.y, size->width, size->height});
    panel_.orderFront();
}

void TooltipManager::panelHoverChanged(bool hovering) {
    if (!trackingOwner_ || contentOwner_ != trackingOwner_) return;
    isHoveringPanel_ = hovering;
    if (hovering) hideTimer_.cancel();
    else scheduleHide(trackingOwner_, kPanelExitDelay);
}

void TooltipManager::requestHide(const FloatingPanelOwner& owner) {
    if (owner == trackingOwner_) scheduleHide(owner, kAnchorExitDelay);
}

void TooltipManager::scheduleHide(const FloatingPanelOwner& owner, double seconds) {
    hideTimer_.cancel();
    // The timer dies with the manager, so the work never outlives it.
    hideTimer_.schedule(seconds, [this, owner] { hideIfIdle(owner); });
}

void TooltipManager::hideIfIdle(const FloatingPanelOwner& owner) {
    if (owner != trackingOwner_ || isHoveringPanel_) return;
    hideNow(owner);
}

void TooltipManager::hideNow(const FloatingPanelOwner& owner) {
    if (owner != trackingOwner_) return;
    hideTimer_.cancel();
    panel_.orderOut();
    trackingOwner_.reset();
    contentOwner_.reset();
    currentText_.reset();
    currentCopyableText_.reset();
    currentFitsText_ = false;
    isHoveringPanel_ = false;
}

}  // namespace tarnwick
