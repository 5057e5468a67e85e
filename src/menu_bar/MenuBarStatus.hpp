#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/CaptureStatus.hpp"

namespace tarnwick {

// What the tray popup's header badge and capture row show for the capture's
// state: the presented status (the one the window's chips show), the live
// status and a transient privacy indicator text.
namespace MenuBarStatus {

enum class BadgeColor {
    amber,   // paused, privacy states, a transient indicator
    orange,  // capture cannot run or cannot store
    active,  // recording: the accent colour of the scheme
};

enum class CaptureActionKind { grantAccess, retryCapture, none, resume, pause };

struct CaptureAction {
    std::string_view title;
    std::string_view symbol;
    CaptureActionKind kind;
};

// The badge's text, upper-cased.
std::string badgeText(CaptureStatus presented, CaptureStatus live, const std::optional<std::string>& indicator);
BadgeColor badgeColor(CaptureStatus presented, const std::optional<std::string>& indicator);
// The capture row of the live status.
CaptureAction captureAction(CaptureStatus live);

}  // namespace MenuBarStatus

}  // namespace tarnwick
