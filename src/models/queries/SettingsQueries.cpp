#include "models/queries/SettingsQueries.hpp"

#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick::settings_queries {

void saveSetting(DatabaseManager& manager, const std::string& key, const std::string& value) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { Setting::upsert(writer, Setting{key, value}); });
    });
}

void removeSetting(DatabaseManager& manager, const std::string& key) {
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { writer.run("DELETE FROM settings WHERE key = ?", key); });
    });
}

void clearTrainingStartupCache(DatabaseManager& manager) {
    const std::string prefix = kTrainingStartupCacheKeyPrefix;
    manager.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) {
            writer.run("DELETE FROM settings WHERE substr(key, 1, ?) = ?", static_cast<std::int64_t>(prefix.size()),
                       prefix);
        });
    });
}

}  // namespace tarnwick::settings_queries
