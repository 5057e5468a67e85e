#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

void DatabaseManager::saveSetting(const std::string& key, const std::string& value) {
    withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& writer) { Setting::upsert(writer, Setting{key, value}); });
    });
}

}  // namespace tarnwick
