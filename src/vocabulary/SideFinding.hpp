#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// A letter pair missed during a drill besides the drill's own targets, and in
// how many of the drill's words it was missed.
struct SideFinding {
    std::string bigram;
    std::int64_t missCount = 0;
    bool operator==(const SideFinding&) const = default;
};

}  // namespace tarnwick
