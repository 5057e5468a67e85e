#include "capture/CaptureStatus.hpp"

namespace tarnwick {

std::optional<std::string_view> displayText(CaptureStatus status) {
    switch (status) {
        case CaptureStatus::active:
        case CaptureStatus::privateDetectionUncertain:
            return std::nullopt;
        case CaptureStatus::paused:
            return "Paused";
        case CaptureStatus::trainingDrill:
            return "Drill";
        case CaptureStatus::permissionMissing:
            return "Capture unavailable: Accessibility permission required";
        case CaptureStatus::tapUnavailable:
            return "Capture unavailable: event tap unavailable";
        case CaptureStatus::privacyConfigurationUnavailable:
            return "Paused: privacy settings unavailable";
        case CaptureStatus::persistenceOverloaded:
            return "Paused: saving typing data";
        case CaptureStatus::excludedApp:
            return "Paused: excluded app";
        case CaptureStatus::secureField:
            return "Paused: secure field";
        case CaptureStatus::secureInput:
            return "Paused: another app's password protection";
        case CaptureStatus::secureFieldDetectionUncertain:
            return "Paused: checking field privacy";
        case CaptureStatus::privateBrowsing:
            return "Paused: private browsing";
        case CaptureStatus::excludedDomain:
            return "Paused: excluded domain";
        case CaptureStatus::domainPrivacyCheckUnavailable:
            return "Paused: domain privacy check unavailable";
    }
    return std::nullopt;
}

}  // namespace tarnwick
