#pragma once

#include <string>
#include <string_view>

#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// The one canonical text of a training target, applied before targets are
// compared, looked up or stored: diacritics folded, lower-cased, blanks and
// line breaks trimmed at both ends, then cut to the first 1, 2 or 3
// user-perceived characters for a key, key pair or key triple. Pure; never fails.
std::string normalizeMasteryTargetValue(std::string_view value, MasteryTarget::EntityType type);

}  // namespace tarnwick
