#pragma once

#include <string_view>

namespace tarnwick {

class Preferences;

// The privacy switches of the settings fail closed. Only a stored `false`
// turns private windows back on: a value of any other type (null, "on", a
// number, a list) reads as on, its default, and is logged; the stored value is
// left as it is. Secure fields are never recorded, whatever
// "excludeSecureFields" holds.
namespace PrivacySettings {

inline constexpr std::string_view kExcludePrivateBrowsingKey = "excludePrivateBrowsing";
inline constexpr std::string_view kExcludeSecureFieldsKey = "excludeSecureFields";

bool excludePrivateBrowsing(const Preferences& preferences);
// Stores `true` for "excludeSecureFields"; a stored value of another type is
// logged first.
void forceExcludeSecureFields(Preferences& preferences);

}  // namespace PrivacySettings
}  // namespace tarnwick
