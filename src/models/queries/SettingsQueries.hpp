#pragma once

#include <string>

namespace tarnwick {
class DatabaseManager;
}

namespace tarnwick::settings_queries {

// Settings rows saved and removed in a write of their own. Reads and saves
// inside a caller's own transaction go through `Setting::fetchValue` and the
// records' `upsert`.

// Saves one setting in a write of `manager`'s own, counted against its shutdown.
void saveSetting(DatabaseManager& manager, const std::string& key, const std::string& value);
void removeSetting(DatabaseManager& manager, const std::string& key);
// The Training tab's start-up copies are the rows of this prefix and a layout id.
inline constexpr const char* kTrainingStartupCacheKeyPrefix = "training_focus_startup_cache_v1_";
// Removes them in a write of their own, counted against shutdown.
void clearTrainingStartupCache(DatabaseManager& manager);

}  // namespace tarnwick::settings_queries
