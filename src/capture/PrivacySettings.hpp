#pragma once

#include <string_view>

namespace tarnwick {

class Preferences;

// The privacy switch of the settings fails closed: only a stored `false`
// turns it off. A value of any other type (null, "on", a number, a list)
// reads as on, its default, and is logged; the stored value is left
// as it is. (Secure fields are never recorded, whatever "excludeSecureFields"
// holds: that one is not read.)
namespace PrivacySettings {

inline constexpr std::string_view kExcludePrivateBrowsingKey = "excludePrivateBrowsing";

bool excludePrivateBrowsing(const Preferences& preferences);

}  // namespace PrivacySettings
}  // namespace tarnwick
