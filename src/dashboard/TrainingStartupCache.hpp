#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dashboard/TrainingSnapshot.hpp"
#include "models/DatabaseManager.hpp"

namespace tarnwick {

// The last focus targets of each keyboard layout, kept in the encrypted
// database so a new launch shows them at once. Only what the first paint
// needs is kept: the targets, the watchlist, the baseline count and the
// graduated patterns.
struct TrainingStartupCache {
    static constexpr int kSchema = 2;
    static constexpr std::int64_t kMaxAgeMs = 14LL * 24 * 60 * 60 * 1000;
    static constexpr const char* kKeyPrefix = DatabaseManager::kTrainingStartupCacheKeyPrefix;

    static std::string key(const std::string& layoutID) { return kKeyPrefix + layoutID; }
    static std::string encode(const TrainingSnapshot& snapshot, std::int64_t savedAtMs);
    // None for another schema, an entry older than 14 days, or text that does not decode.
    static std::optional<TrainingSnapshot> decode(const std::string& text, std::int64_t nowMs);
    // `decode` of the entry stored for `layoutID`; none also when it names
    // another layout. A stored entry that gives none is removed by the caller.
    static std::optional<TrainingSnapshot> decodeFor(const std::string& text, const std::string& layoutID,
                                                     std::int64_t nowMs);
};

}  // namespace tarnwick
