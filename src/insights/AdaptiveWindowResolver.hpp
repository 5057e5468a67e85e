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
        bool operator==(const Result&) const = default;
    };
    static constexpr std::int64_t kLookbackMs = 1'209'600'000;
    static constexpr std::int64_t kDefaultWindowMs = 86'400'000;
    static constexpr const char* kNewCombinationRationale = "new combination \u2014 we'll check after a day";

    // Observes the 14 days before nowMs, inside an open access of `db`; throws its read errors.
    static Result resolve(const std::string& target, MasteryTarget::EntityType type, const std::string& inputSourceId,
                          const void* managerIdentity, const std::string& databaseIdentity, std::int64_t hourBucket,
                          std::int64_t nowMs, Connection& db);
    static void clearCache();
};

std::string adaptiveWindowRationale(std::int64_t windowMs, double ratePerMs);

}  // namespace tarnwick
