#pragma once

#include <string_view>

namespace tarnwick {

class Preferences;

// The one reading of the capture and privacy switches, for capture and the
// Settings tab alike. A switch absent from the preferences reads as its
// default; a stored Bool as itself; a value of any other type (null, "off",
// 0, a list) reads as the switch's safe side and is logged, and the stored
// value is left as it is:
//   "captureEnabled"            default on,  safe side off (nothing recorded)
//   "captureIsPaused"           default off, safe side paused
//   "replayPersistenceEnabled"  default on,  safe side off (no replay stored)
//   "excludePrivateBrowsing"    default on,  safe side on (private windows skipped)
// Secure fields are never recorded, whatever "excludeSecureFields" holds.
namespace PrivacySettings {

inline constexpr std::string_view kCaptureEnabledKey = "captureEnabled";
inline constexpr std::string_view kCaptureIsPausedKey = "captureIsPaused";
inline constexpr std::string_view kReplayPersistenceEnabledKey = "replayPersistenceEnabled";
inline constexpr std::string_view kExcludePrivateBrowsingKey = "excludePrivateBrowsing";
inline constexpr std::string_view kExcludeSecureFieldsKey = "excludeSecureFields";

bool captureEnabled(const Preferences& preferences);
bool captureIsPaused(const Preferences& preferences);
// Whether capture records from the settings: enabled and not paused. The
// Settings tab's "Capture Enabled" shows this.
bool captureRecords(const Preferences& preferences);
bool replayPersistenceEnabled(const Preferences& preferences);
bool excludePrivateBrowsing(const Preferences& preferences);
// Whether the stored "replayPersistenceEnabled" is a Bool (or absent): a
// value of another type stores no replay but is no request to delete the
// stored ones.
bool replayPersistenceIsReadable(const Preferences& preferences);
// Stores `true` for "excludeSecureFields"; a stored value of another type is
// logged first.
void forceExcludeSecureFields(Preferences& preferences);

}  // namespace PrivacySettings
}  // namespace tarnwick
