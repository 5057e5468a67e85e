#pragma once

#include <string_view>

namespace tarnwick {

enum class PrivateBrowsingState { privateBrowsing, notPrivate, unknown };

inline std::string_view caseName(PrivateBrowsingState state) {
    switch (state) {
    case PrivateBrowsingState::privateBrowsing: return "privateBrowsing";
    case PrivateBrowsingState::notPrivate: return "notPrivate";
    case PrivateBrowsingState::unknown: break;
    }
    return "unknown";
}

}  // namespace tarnwick
