#pragma once

#include <cstdint>
#include <string>

#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class Connection;

// How long a transfer test waits: about the time 50 passive occurrences of
// the target take, 2 hours to 14 days; one day for targets seen fewer than
// five times in the last 14 days. Answers are kept for the clock hour.
class AdaptiveWindowResolver {
public:
    struct Result {
        std::int64_t windowMs = 0;
        std::string rationale;
        double observedRatePerMs = 0;  // 0 for the one-day default
        std::int64_t observedCount = 0;
        bool operator==(const Result&) const = default;
    };
    static constexpr std::int64_t kLookbackMs = 1'209'600'000;
    static constexpr std::int64_t kDefaultWindowMs = 86'400'000;
    static constexpr std::int64_t kMinimumWindowMs = 7'200'000;
    static constexpr std::int64_t kHourMs = 3'600'000;
    static constexpr const char* kNewCombinationRationale = "new combination \u2014 we'll check after a day";

    // Observes the 14 days before nowMs, inside an open access of `db`;
    // `managerIdentity` is the owning manager, which only keys the cache.
    // Throws its read errors; nothing is cached then.
    static Result resolve(const std::string& target, MasteryTarget::EntityType type, const std::string& inputSourceId,
                          std::int64_t nowMs, Connection& db, const void* managerIdentity);
    static void clearCache();
    // Entries held; a new clock hour drops the older hours' entries.
    static std::size_t cacheSize();
};

std::string formatWindowDuration(std::int64_t windowMs);
std::string adaptiveWindowRationale(std::int64_t windowMs, double ratePerMs);

}  // namespace tarnwick
