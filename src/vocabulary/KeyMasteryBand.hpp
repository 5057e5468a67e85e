#pragma once

#include <cstdint>

namespace tarnwick {

// What a key's mastery (0-100) says about it on the Keyboard tab and in the
// tray. Mastery also weighs the key's speed, the evenness of its flights and
// how often the reaches into it have been seen, so a score below the weak
// line earned without a single slip says that the score has not settled yet,
// not that the key is weak: such a key is not judged.
enum class KeyMasteryBand { good, moderate, weak, unjudged };

constexpr KeyMasteryBand keyMasteryBand(double masteryScore, std::int64_t slips) {
    if (masteryScore >= 85) return KeyMasteryBand::good;
    if (masteryScore >= 65) return KeyMasteryBand::moderate;
    return slips > 0 ? KeyMasteryBand::weak : KeyMasteryBand::unjudged;
}

}  // namespace tarnwick
