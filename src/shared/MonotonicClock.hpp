#pragma once

#include <cstdint>

namespace tarnwick {

// CLOCK_MONOTONIC in nanoseconds: the capture side's tick count. The timebase
// is 1/1, so a tick is a nanosecond.
struct MonotonicClock {
    static std::uint64_t nowTicks();
    static double nowSeconds() { return static_cast<double>(nowTicks()) / 1e9; }
};

// The absolute difference of two tick counts, in either order, in milliseconds.
double machElapsedMilliseconds(std::uint64_t a, std::uint64_t b);
// Whole milliseconds from `start` to `end`; 0 when `end` is before `start`.
std::uint64_t machElapsedWholeMilliseconds(std::uint64_t start, std::uint64_t end);

// Milliseconds since 1970 by the wall clock: what the database stores.
std::int64_t currentTimeMs();

}  // namespace tarnwick
