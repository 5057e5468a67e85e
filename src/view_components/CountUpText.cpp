#include "view_components/CountUpText.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "shared/Formatters.hpp"
#include "shared/GroupedNumberFormat.hpp"

namespace tarnwick {
namespace {

// -2^63 is representable as an int64, 2^63 is not.
constexpr double kInt64Lower = -9223372036854775808.0;
constexpr double kInt64UpperExclusive = 9223372036854775808.0;

bool fitsInt64(double value) { return value >= kInt64Lower && value < kInt64UpperExclusive; }

// More digits than a double carries only pads zeros; the cap keeps the buffer bounded.
constexpr int kMaximumDecimals = 20;

}  // namespace

std::string countUpNumberText(double value, int decimals) {
    if (!std::isfinite(value)) return kCountUpUnavailableText;
    if (decimals >= 1) {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals < kMaximumDecimals ? decimals : kMaximumDecimals,
                      value);
        return buffer;
    }
    if (!fitsInt64(value)) return kCountUpUnavailableText;
    return formatGroupedInteger(static_cast<std::int64_t>(value));
}

std::string countUpDurationText(double seconds) {
    if (!std::isfinite(seconds) || !fitsInt64(seconds)) return kCountUpUnavailableText;
    return formatCompactDuration(seconds);
}

}  // namespace tarnwick
