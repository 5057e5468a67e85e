#pragma once

#include <string_view>

namespace tarnwick {

enum class PrivacyPolicyFreshness { fresh, stale, unknown };

inline std::string_view rawValue(PrivacyPolicyFreshness freshness) {
    switch (freshness) {
    case PrivacyPolicyFreshness::fresh: return "fresh";
    case PrivacyPolicyFreshness::stale: return "stale";
    case PrivacyPolicyFreshness::unknown: break;
    }
    return "unknown";
}

}  // namespace tarnwick
