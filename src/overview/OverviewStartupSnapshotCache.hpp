#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "overview/OverviewData.hpp"

namespace tarnwick {

// The warm snapshot: the last published overview of an input source, kept in
// a settings row of the encrypted database (`OverviewStore::startupCacheKey`)
// as a versioned record with the codec's checksum, so that the next launch
// shows it at once.

// The record of `snapshot`; throws when the codec cannot encode it.
std::string encodeStartupSnapshotRecord(const OverviewSnapshot& snapshot, const std::string& inputSourceId,
                                        std::int64_t cachedAtMs);

// The warm snapshot of `inputSourceId` read through `readSetting`, or none: a
// setting that cannot be read yet is a miss; an unreadable record is removed
// (`removeSetting`) and counted, one of another input source removed quietly.
// Blocks.
std::optional<OverviewSnapshot> loadStartupSnapshotCache(
    const std::function<std::optional<std::string>(const std::string& key)>& readSetting,
    const std::function<void(const std::string& key)>& removeSetting, const std::string& inputSourceId);

}  // namespace tarnwick
