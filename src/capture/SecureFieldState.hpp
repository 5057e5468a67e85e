#pragma once

#include <string_view>

namespace tarnwick {

enum class SecureFieldState { secure, nonSecure, unknown };

inline std::string_view caseName(SecureFieldState state) {
    switch (state) {
    case SecureFieldState::secure: return "secure";
    case SecureFieldState::nonSecure: return "nonSecure";
    case SecureFieldState::unknown: break;
    }
    return "unknown";
}

}  // namespace tarnwick
