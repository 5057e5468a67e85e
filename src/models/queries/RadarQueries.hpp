#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::radar_queries {

// The radar's reads: the hourly energy map of the user's passive typing.

struct HourlyEnergyRow {
    int hour = 0;         // 0 to 23, local
    double accuracy = 0;  // 0 to 1
    std::int64_t sampleCount = 0;
    double wpm = 0;
    std::int64_t wordCount = 0;
    double rhythmCV = 0;  // spread of milliseconds per character
    bool operator==(const HourlyEnergyRow&) const = default;
};
// Hours with at least 5 passive words in the last `days` days, ascending.
std::vector<HourlyEnergyRow> fetchHourlyEnergyMap(DatabaseManager& manager, std::int64_t days,
                                                  const std::optional<std::string>& inputSourceId);
std::vector<HourlyEnergyRow> fetchHourlyEnergyMap(Connection& reader, std::int64_t days,
                                                  const std::optional<std::string>& inputSourceId);
std::vector<HourlyEnergyRow> fetchHourlyEnergyMap(Connection& reader, std::int64_t days,
                                                  const std::optional<std::string>& inputSourceId, std::int64_t nowMs,
                                                  std::int64_t utcOffsetSeconds);

}  // namespace tarnwick::radar_queries
