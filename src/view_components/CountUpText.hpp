#pragma once

#include <string>

namespace tarnwick {

// The text a counting number shows for `value`: with 1 or more `decimals` the
// plain "%.<decimals>f" (97.5, 1234.50: no grouping); otherwise the value
// truncated toward zero and grouped with "," (12,345; -3). A value that is not
// finite, or with 0 or fewer decimals lies outside a 64-bit integer, shows "--".
// Cheap enough for every animation frame.
std::string countUpNumberText(double value, int decimals);

// The compact duration of `seconds` (59s, 59m 59s, 1h 1m); "--" for a value
// that is not finite or lies outside a 64-bit integer.
std::string countUpDurationText(double seconds);

// What a counting view shows for a value it cannot print.
inline constexpr const char* kCountUpUnavailableText = "--";

}  // namespace tarnwick
