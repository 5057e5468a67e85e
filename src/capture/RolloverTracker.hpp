#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// Counts how often a key goes down while the previous one is still held (key
// rollover). A plain value: its owner serialises access.
struct RolloverTracker {
    static constexpr double kRolloverMaxGapMs = 80.0;
    // Ticks of the monotonic clock per millisecond (ticks are nanoseconds).
    static constexpr double kTicksPerMillisecond = 1'000'000.0;

    std::optional<std::uint64_t> lastKeyDownTicks;
    std::optional<std::uint64_t> lastKeyUpTicks;  // absent while that key is held
    std::optional<std::uint16_t> lastDownKeycode;
    int totalBigramCount = 0;
    int rolloverCount = 0;
    double ticksPerMillisecond = kTicksPerMillisecond;

    void recordKeyDown(std::uint16_t keycode, std::uint64_t flags, std::uint64_t timestamp);
    void recordKeyUp(std::uint16_t keycode, std::uint64_t timestamp);
    // A blank character (space, line feed, carriage return, tab) breaks the chain.
    void observeCharacter(std::string_view character);
    // Forgets the last key, keeps the counts: a break in the key stream.
    void clearKeyTimes();
    // Forgets everything.
    void reset();
};

}  // namespace tarnwick
