#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/queries/SettingsQueries.hpp"
#include "training/TrainingSnapshot.hpp"

namespace tarnwick {

class DatabaseManager;

// The last snapshot of each keyboard layout, kept in the encrypted database
// (a `settings` row per layout) so a new launch shows it at once. Kept: the
// targets, the watchlist, the graduated patterns, the baseline count and the
// diagnoses; not kept: the confidence, the nudge and the mistype pairs.
struct TrainingStartupCache {
    static constexpr int kSchemaVersion = 2;
    static constexpr std::int64_t kMaxAgeMs = 14LL * 24 * 60 * 60 * 1000;  // an age of exactly 14 days is kept
    static constexpr const char* kKeyPrefix = settings_queries::kTrainingStartupCacheKeyPrefix;
    static constexpr const char* kRefreshingCaveat = "Refreshing latest rankings";

    static std::string key(const std::string& layoutID) { return kKeyPrefix + layoutID; }
    static std::string encode(const TrainingSnapshot& snapshot, std::int64_t cachedAtMs);
    // None for text that does not decode, another schema version or an entry
    // older than 14 days. The snapshot's `loadedAtMs` is the writing time.
    static std::optional<TrainingSnapshot> decode(const std::string& text, std::int64_t nowMs);
    // `decode` of the entry stored for `layoutID`; none also when it names another layout.
    static std::optional<TrainingSnapshot> decodeFor(const std::string& text, const std::string& layoutID,
                                                     std::int64_t nowMs);
    // The layout's stored entry, read with one foreground read. An entry that
    // gives none is removed, so it is not read again. Blocks: not on the GUI thread.
    static std::optional<TrainingSnapshot> read(DatabaseManager& db, const std::string& layoutID, std::int64_t nowMs);
};

}  // namespace tarnwick
