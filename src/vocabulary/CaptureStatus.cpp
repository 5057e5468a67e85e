#include "vocabulary/CaptureStatus.hpp"

#include <array>

namespace tarnwick {
namespace {

struct StatusRow {
    std::string_view caseName;
    std::string_view text;  // empty: no text
};

constexpr std::array<StatusRow, kCaptureStatusCount> kRows{{
    {"active", ""},
    {"paused", "Paused"},
    {"trainingDrill", "Drill"},
    {"permissionMissing", "Capture unavailable: Accessibility permission required"},
    {"tapUnavailable", "Capture unavailable: event tap unavailable"},
    {"privacyConfigurationUnavailable", "Paused: privacy settings unavailable"},
    {"persistenceOverloaded", "Paused: saving typing data"},
    {"excludedApp", "Paused: excluded app"},
    {"secureField", "Paused: secure field"},
    {"secureInput", "Paused: another app's password protection"},
    {"secureFieldDetectionUncertain", "Paused: checking field privacy"},
    {"privateBrowsing", "Paused: private browsing"},
    {"privateDetectionUncertain", ""},
    {"excludedDomain", "Paused: excluded domain"},
    {"domainPrivacyCheckUnavailable", "Paused: domain privacy check unavailable"},
    {"ownWindow", ""},
    {"keysNotVisible", "Paused: not visible in this program"},
    {"sessionLocked", "Paused: session locked"},
    {"privateSettingsUnreadable", "Paused: browser privacy settings unreadable"},
}};

}  // namespace

std::optional<std::string_view> displayText(CaptureStatus status) {
    const auto text = kRows[static_cast<std::size_t>(status)].text;
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string_view> explanation(CaptureStatus status) {
    if (status != CaptureStatus::keysNotVisible) return std::nullopt;
    return "This program does not tell the desktop's accessibility bus which field has the focus or what is typed "
           "in it, so Tarnwick records nothing typed here rather than risk a password. Such programs are GTK 4, "
           "Chromium and Electron programs in a Wayland session, programs without accessibility support such as "
           "xterm, and Qt programs started before accessibility was switched on, until they are restarted.";
}

std::string_view caseName(CaptureStatus status) { return kRows[static_cast<std::size_t>(status)].caseName; }

}  // namespace tarnwick
