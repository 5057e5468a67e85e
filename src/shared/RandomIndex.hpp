#pragma once

#include <cstdint>
#include <functional>

namespace tarnwick {

// A source of uniform 64-bit random values.
using RandomSource = std::function<std::uint64_t()>;

// The process's random source: a generator seeded from the system's entropy,
// one per thread.
std::uint64_t systemRandom64();

// A uniform integer from 0 to n - 1 (n at least 1): the high half of a 64-bit
// random value times n, redrawing the values that would favour low results.
std::uint64_t randomIndex(std::uint64_t below, const RandomSource& random);
inline std::uint64_t randomIndex(std::uint64_t below) { return randomIndex(below, systemRandom64); }

}  // namespace tarnwick
