#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

void DatabaseManager::saveSetting(const std::string& key, const std::string& value) {
    withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { Setting::upsert(writer, Setting{key, value}); });
    });
}

void DatabaseManager::removeSetting(const std::string& key) {
    withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { writer.run("DELETE FROM settings WHERE key = ?", key); });
    });
}

void DatabaseManager::clearTrainingStartupCache() {
    const std::string prefix = kTrainingStartupCacheKeyPrefix;
    withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) {
            writer.run("DELETE FROM settings WHERE substr(key, 1, ?) = ?", static_cast<std::int64_t>(prefix.size()),
                       prefix);
        });
    });
}

}  // namespace tarnwick
