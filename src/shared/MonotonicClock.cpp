#include "shared/MonotonicClock.hpp"

#include <chrono>
#include <ctime>

namespace tarnwick {

std::uint64_t MonotonicClock::nowTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double machElapsedMilliseconds(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t delta = a > b ? a - b : b - a;
    return static_cast<double>(delta) / 1e6;
}

std::uint64_t machElapsedWholeMilliseconds(std::uint64_t start, std::uint64_t end) {
    return end < start ? 0 : (end - start) / 1'000'000ull;
}

std::int64_t currentTimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarnwick
