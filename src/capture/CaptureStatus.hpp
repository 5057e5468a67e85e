#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

// Whether typing is being recorded right now, and if not, why not.
enum class CaptureStatus {
    active,
    paused,
    trainingDrill,
    permissionMissing,
    tapUnavailable,
    privacyConfigurationUnavailable,
    persistenceOverloaded,
    excludedApp,
    secureField,
    secureInput,
    secureFieldDetectionUncertain,
    privateBrowsing,
    privateDetectionUncertain,
    excludedDomain,
    domainPrivacyCheckUnavailable,
};

// The text shown to the user; none for `active` and `privateDetectionUncertain`.
std::optional<std::string_view> displayText(CaptureStatus status);

}  // namespace tarnwick
