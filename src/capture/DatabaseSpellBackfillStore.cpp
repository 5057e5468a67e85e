#include "capture/DatabaseSpellBackfillStore.hpp"

#include <set>

#include "capture/SqliteSpellBackfillStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

std::optional<std::string> DatabaseSpellBackfillStore::settingValue(const std::string& key) {
    return manager_->scheduledRead("database_spell_backfill_store.setting_value",
                                   [&](Connection& reader) { return fetchSettingValue(reader, key); });
}

void DatabaseSpellBackfillStore::setSettingValue(const std::string& value, const std::string& key) {
    manager_->withCountedPool(
        [&](DatabasePool& pool) { pool.write([&](Connection& db) { saveSettingValue(db, key, value); }); });
}

SpellBackfillStore::Page DatabaseSpellBackfillStore::readMisspellingCandidates(
    std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds, PageBound bound) {
    return manager_->scheduledRead("database_spell_backfill_store.read_misspelling_candidates",
                                   [&](Connection& reader) {
                                       return SqliteSpellBackfillStore::readCandidatePage(
                                           reader, SqliteSpellBackfillStore::Candidates::misspelling, afterEventID,
                                           excludedBundleIds, bound);
                                   });
}

SpellBackfillStore::Page DatabaseSpellBackfillStore::readFalsePositiveCandidates(std::int64_t afterEventID,
                                                                                  PageBound bound) {
    return manager_->scheduledRead(
        "database_spell_backfill_store.read_false_positive_candidates", [&](Connection& reader) {
            return SqliteSpellBackfillStore::readCandidatePage(
                reader, SqliteSpellBackfillStore::Candidates::falsePositive, afterEventID, {}, bound);
        });
}

SpellBackfillStore::Page DatabaseSpellBackfillStore::readRepairCandidates(
    std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds, PageBound bound) {
    return manager_->scheduledRead("database_spell_backfill_store.read_repair_candidates", [&](Connection& reader) {
        return SqliteSpellBackfillStore::readCandidatePage(reader, SqliteSpellBackfillStore::Candidates::both,
                                                           afterEventID, excludedBundleIds, bound);
    });
}

// `apply(db, days)` changes the flags, recounts `days` and saves the progress.
template <typename Apply>
auto DatabaseSpellBackfillStore::write(Apply apply) {
    std::set<std::string> days;
    const auto result = manager_->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) {
            days.clear();
            const auto changed = apply(db, days);
            // The recounted past days would otherwise keep their old overview figures.
            overview_projection_queries::reprojectOverviewDays(db, {days.begin(), days.end()});
            return changed;
        });
    });
    manager_->misspellingRecounts().noteCommitted(days);
    return result;
}

std::int64_t DatabaseSpellBackfillStore::markMisspelled(const std::vector<std::int64_t>& eventIDs,
                                                        const std::vector<std::string>& excludedBundleIds,
                                                        const std::string& progressKey, std::int64_t progress) {
    return write([&](Connection& db, std::set<std::string>& days) {
        return SqliteSpellBackfillStore::applyFlagChange(db, true, eventIDs, excludedBundleIds, progressKey, progress,
                                                         &days);
    });
}

std::int64_t DatabaseSpellBackfillStore::clearMisspelled(const std::vector<std::int64_t>& eventIDs,
                                                         const std::string& progressKey, std::int64_t progress) {
    return write([&](Connection& db, std::set<std::string>& days) {
        return SqliteSpellBackfillStore::applyFlagChange(db, false, eventIDs, {}, progressKey, progress, &days);
    });
}

SpellBackfillStore::RepairCounts DatabaseSpellBackfillStore::repairFlags(
    const std::vector<std::int64_t>& markIDs, const std::vector<std::int64_t>& clearIDs,
    const std::vector<std::string>& excludedBundleIds, const std::string& progressKey, std::int64_t progress) {
    return write([&](Connection& db, std::set<std::string>& days) {
        return SqliteSpellBackfillStore::applyRepair(db, markIDs, clearIDs, excludedBundleIds, progressKey, progress,
                                                     &days);
    });
}

}  // namespace tarnwick
