#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick {
class Connection;
}

namespace tarnwick::stage_queries {

// What the stage classification reads of the typing bursts.

struct BurstSpeedPercentile {
    std::optional<double> percentile;  // none without bursts
    std::int64_t count = 0;
    bool operator==(const BurstSpeedPercentile&) const = default;
};
// The 0.9 percentile of the speeds of bursts of at least 40 characters
// that overlap (startMs, endMs], with the number of speeds. Inside a read.
BurstSpeedPercentile burstWPMPercentile90(Connection& db, std::int64_t startMs, std::int64_t endMs);

}  // namespace tarnwick::stage_queries
