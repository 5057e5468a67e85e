#include "app/FocusSessionRepairs.hpp"

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
namespace {

bool repairMarkerIsSet(Connection& db, const char* key) {
    const auto marker = fetchRecordByKey<Setting>(db, std::string(key));
    return marker && marker->value == "1";
}

void setRepairMarker(Connection& db, const char* key) {
    Setting marker{key, "1"};
    saveRecord(db, marker);
}

}  // namespace

std::int64_t FocusSessionRepairs::cleanupStaleFocusSessions(DatabaseManager& database) {
    return database.withCountedPool([](DatabasePool& pool) {
        return pool.write([](Connection& db) -> std::int64_t {
            if (repairMarkerIsSet(db, kCleanupMarker)) return 0;
            db.run("DELETE FROM focus_sessions\n"
                   "WHERE end_time IS NULL\n"
                   "  AND start_time < (strftime('%s','now','-10 minutes')*1000)");
            const std::int64_t removed = db.changes();
            setRepairMarker(db, kCleanupMarker);
            return removed;
        });
    });
}

void FocusSessionRepairs::runStaleFocusSessionCleanup(DatabaseManager& database) {
    try {
        if (cleanupStaleFocusSessions(database) >= 1) {
            AppLog::info(AppLog::EventID::tarnwickAppFocusSessionCleanupRemovedStaleRows);
        }
    } catch (const std::exception&) {
        AppLog::error(AppLog::EventID::tarnwickAppFocusSessionCleanupFailed, {}, std::current_exception());
    }
}

FocusSessionRepairs::AverageWPMResult FocusSessionRepairs::unifyFocusSessionAverageWPM(DatabaseManager& database) {
    return database.withCountedPool([](DatabasePool& pool) {
        return pool.write([](Connection& db) -> AverageWPMResult {
            if (repairMarkerIsSet(db, kAverageWPMMarker)) return {};
            AverageWPMResult result;
            result.finalizedCount =
                db.fetchOne<std::int64_t>("SELECT COUNT(*)\nFROM focus_sessions\nWHERE end_time IS NOT NULL")
                    .value_or(0);
            db.run("UPDATE focus_sessions\n"
                   "SET avg_wpm = (\n"
                   "  SELECT SUM(wpm * char_count) * 1.0 / NULLIF(SUM(char_count), 0)\n"
                   "  FROM typing_bursts\n"
                   "  WHERE typing_bursts.start_ts >= focus_sessions.start_time\n"
                   "    AND typing_bursts.start_ts <= focus_sessions.end_time\n"
                   ")\n"
                   "WHERE end_time IS NOT NULL");
            result.updatedCount = db.changes();
            setRepairMarker(db, kAverageWPMMarker);
            return result;
        });
    });
}

void FocusSessionRepairs::logAverageWPMOutcome(const AverageWPMResult& result) {
    if (result.finalizedCount < 1) return;
    AppLog::info(AppLog::EventID::tarnwickAppFocusSessionAvgWpmUnifiedRecomputeUpdatedOfFinalizedRows,
                 {AppLogField::integer(AppLogFieldKey::finalizedCount, result.finalizedCount),
                  AppLogField::integer(AppLogFieldKey::updatedCount, result.updatedCount)});
}

void FocusSessionRepairs::logAverageWPMFailure(std::exception_ptr error) {
    AppLog::error(AppLog::EventID::tarnwickAppFocusSessionAvgWpmUnifiedRecomputeFailed, {}, error);
}

}  // namespace tarnwick
