#pragma once

#include <string_view>

namespace tarnwick {

// `unreadable`: a browser whose own settings could not be read, each of
// whose windows counts as private.
enum class PrivateBrowsingState { privateBrowsing, notPrivate, unknown, unreadable };

inline std::string_view caseName(PrivateBrowsingState state) {
    switch (state) {
    case PrivateBrowsingState::privateBrowsing: return "privateBrowsing";
    case PrivateBrowsingState::notPrivate: return "notPrivate";
    case PrivateBrowsingState::unreadable: return "unreadable";
    case PrivateBrowsingState::unknown: break;
    }
    return "unknown";
}

}  // namespace tarnwick
