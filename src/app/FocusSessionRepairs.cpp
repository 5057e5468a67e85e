#include "app/FocusSessionRepairs.hpp"

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/FocusSessionRepairsQueries.hpp"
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
            const std::int64_t removed = focus_session_repairs_queries::deleteStaleOpenSessions(db);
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
            result.finalizedCount = focus_session_repairs_queries::closedSessionCount(db);
            result.updatedCount = focus_session_repairs_queries::recomputeClosedSessionAverageWPM(db);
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
