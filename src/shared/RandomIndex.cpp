#include "shared/RandomIndex.hpp"

#include <cassert>
#include <random>

namespace tarnwick {

std::uint64_t systemRandom64() {
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return generator();
}

std::uint64_t randomIndex(std::uint64_t below, const RandomSource& random) {
    assert(below >= 1);
    unsigned __int128 product = static_cast<unsigned __int128>(random()) * below;
    auto low = static_cast<std::uint64_t>(product);
    if (low < below) {
        const std::uint64_t threshold = (0 - below) % below;  // 2^64 mod n
        while (low < threshold) {
            product = static_cast<unsigned __int128>(random()) * below;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

}  // namespace tarnwick
