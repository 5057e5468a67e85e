#include "menu_bar/MenuBarStatus.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick::MenuBarStatus {

std::string badgeText(CaptureStatus presented, CaptureStatus live, const std::optional<std::string>& indicator) {
    if (indicator) return text::uppercased(*indicator);
    if (const auto shown = displayText(presented)) return text::uppercased(*shown);
    return live == CaptureStatus::paused ? "PAUSED" : "ACTIVE";
}

BadgeColor badgeColor(CaptureStatus presented, const std::optional<std::string>& indicator) {
    if (indicator) return BadgeColor::amber;
    switch (presented) {
        case CaptureStatus::permissionMissing:
        case CaptureStatus::tapUnavailable:
        case CaptureStatus::privacyConfigurationUnavailable:
        case CaptureStatus::persistenceOverloaded:
            return BadgeColor::orange;
        case CaptureStatus::active:
        case CaptureStatus::ownWindow:
            return BadgeColor::active;
        default:
            return BadgeColor::amber;
    }
}

CaptureAction captureAction(CaptureStatus live) {
    switch (live) {
        case CaptureStatus::permissionMissing:
            return {"Grant Accessibility Access", "lock.open", CaptureActionKind::grantAccess};
        case CaptureStatus::tapUnavailable:
            return {"Retry Event Tap", "arrow.clockwise", CaptureActionKind::retryCapture};
        case CaptureStatus::persistenceOverloaded:
            return {"Waiting for storage", "externaldrive.badge.exclamationmark", CaptureActionKind::none};
        case CaptureStatus::paused:
            return {"Resume Monitoring", "play", CaptureActionKind::resume};
        default:
            return {"Pause Monitoring", "pause", CaptureActionKind::pause};
    }
}

}  // namespace tarnwick::MenuBarStatus
