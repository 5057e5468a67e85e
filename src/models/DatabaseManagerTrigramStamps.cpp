#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

std::int64_t DatabaseManager::clearUncountedTrigramStamps(Connection& db) {
    if (fetchSettingValue(db, kTrigramStampRepairKey) == "1") return 0;
    db.run("UPDATE word_events SET trigram_aggregated_at_ms = NULL\n"
           "WHERE trigram_aggregated_at_ms IS NOT NULL AND COALESCE(app_bundle_id, '') != ?",
           std::string(kDrillBundleId));
    const std::int64_t changed = db.fetchOne<std::int64_t>("SELECT changes()").value_or(0);
    saveSettingValue(db, kTrigramStampRepairKey, "1");
    return changed;
}

}  // namespace tarnwick
