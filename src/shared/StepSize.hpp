#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarnwick {

// The size of a background job's next step after one of `size` took
// `tookMs`: scaled towards `targetMs`, to a quarter at least and twice at
// most, within [fewest, most]. The time a row costs varies along a long
// history (cached pages or not, dense stretches), so a fixed size would hold
// a reader or the writer far longer in places.
inline std::int64_t nextStepSize(std::int64_t size, double tookMs, double targetMs, std::int64_t fewest,
                                 std::int64_t most) {
    const double scale = std::clamp(targetMs / std::max(tookMs, 1.0), 0.25, 2.0);
    // Rounded away from `size`, so that a step of a few can still grow.
    const double scaled = static_cast<double>(size) * scale;
    const auto next = static_cast<std::int64_t>(scale > 1 ? std::ceil(scaled) : std::floor(scaled));
    return std::clamp<std::int64_t>(next, fewest, most);
}

}  // namespace tarnwick
