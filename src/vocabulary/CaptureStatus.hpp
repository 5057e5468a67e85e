#pragma once

#include <optional>
#include <string_view>

namespace tarnwick {

// Whether typing is being recorded right now, and if not, why not. Order is
// the declaration order the rest of the program relies on.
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
    // One of the program's own windows is in front: never everyday typing, and
    // nothing to tell the user, since capture goes on for the other programs.
    ownWindow,
};

inline constexpr int kCaptureStatusCount = 16;

// The text shown to the user; none for `active`, `privateDetectionUncertain`
// and `ownWindow`.
std::optional<std::string_view> displayText(CaptureStatus status);
// The case name ("secureFieldDetectionUncertain"), for telemetry.
std::string_view caseName(CaptureStatus status);

}  // namespace tarnwick
