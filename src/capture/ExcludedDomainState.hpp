#pragma once

#include <string_view>

namespace tarnwick {

enum class ExcludedDomainState { matched, unmatched, unknown };

inline std::string_view caseName(ExcludedDomainState state) {
    switch (state) {
    case ExcludedDomainState::matched: return "matched";
    case ExcludedDomainState::unmatched: return "unmatched";
    case ExcludedDomainState::unknown: break;
    }
    return "unknown";
}

}  // namespace tarnwick
