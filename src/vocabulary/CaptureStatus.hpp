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
    // The program in front is one whose keys the key event source cannot see
    // (in a Wayland session: one without an accessibility bridge that reports
    // its keys), so nothing typed there is recorded.
    keysNotVisible,
    // The session is locked (the login manager's hint, a screen saver, a
    // screen locker running): nothing typed is recorded until it is unlocked.
    sessionLocked,
    // A browser whose own settings (its profile, its policies) could not be
    // read to tell whether its windows are private: counted as private.
    privateSettingsUnreadable,
};

inline constexpr int kCaptureStatusCount = 19;

// The text shown to the user; none for `active`, `privateDetectionUncertain`
// and `ownWindow`.
std::optional<std::string_view> displayText(CaptureStatus status);
// Why nothing is recorded, where the text alone leaves the user guessing
// (screen readers hear it as the chip's description); none otherwise.
std::optional<std::string_view> explanation(CaptureStatus status);
// The case name ("secureFieldDetectionUncertain"), for telemetry.
std::string_view caseName(CaptureStatus status);

}  // namespace tarnwick
