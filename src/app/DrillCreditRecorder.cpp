#include "app/DrillCreditRecorder.hpp"

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"

namespace tarnwick {

DrillCreditRecorder::DrillCreditRecorder(std::shared_ptr<DatabaseManager> database, TaskPool* pool)
    : database_(std::move(database)), pool_(pool ? *pool : TaskPool::shared()) {}

TaskHandle<void> DrillCreditRecorder::record(const std::string& key, const std::string& inputSourceId,
                                             CreditType type) {
    const double earnedAt = secondsSince2001Now();
    return pool_.submit(TaskPriority::utility, [database = database_, key, inputSourceId, type, earnedAt] {
        try {
            database->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& writer) { recordDrillCredit(writer, key, inputSourceId, type, earnedAt); });
            });
        } catch (const std::exception& error) {
            // Nothing was written and the stored credits stay as they were;
            // a quit that closed the database is not a failure worth a line.
            if (!DatabaseManager::isQuitStop(std::current_exception())) {
                AppLog::error(AppLogEventID::drillCreditStoreDrillcreditstoreEncodeFailed, {}, error);
            }
            return;
        }
        try {
            const auto count = database->scheduledRead(
                "drill_credit_recorder.record",
                [&](Connection& reader) {
                    return diagnosis_history_queries::countPassiveWordEvents(reader, inputSourceId);
                },
                DatabaseQueryIntent::background);
            database->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& writer) { updateDrillCredit(writer, key, count); });
            });
        } catch (const std::exception& error) {
            // The credit keeps its count of 0 and applies until the next count.
            logCaughtError("drill_credit_recorder.passive_count", error);
        }
    });
}

}  // namespace tarnwick
