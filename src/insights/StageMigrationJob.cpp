#include "insights/StageMigrationJob.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "insights/CurrentStageStore.hpp"
#include "insights/StageClassificationPipeline.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/StageRecords.hpp"
#include "shared/AppLog.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

StageMigrationJob::StageMigrationJob(std::shared_ptr<DatabaseManager> databaseManager,
                                     RegimeSignalThresholds thresholds, CurrentStageStore* stageStore)
    : databaseManager_(std::move(databaseManager)), thresholds_(thresholds), stageStore_(stageStore) {}

bool StageMigrationJob::isDue() {
    const auto state = databaseManager_->scheduledRead(
        [](Connection& db) { return fetchRecordByKey<ClassifierVersionState>(db, std::int64_t{1}); });
    return !state || state->lastMigratedVersion != thresholds_.version;
}

void StageMigrationJob::run() {
    std::lock_guard running(running_);
    if (!isDue()) return;
    AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationStartingVersion);

    const auto ids = databaseManager_->scheduledRead([](Connection& db) {
        return db.fetchColumn<std::int64_t>(
            "SELECT id FROM focus_sessions\nWHERE end_time IS NOT NULL\nORDER BY start_time ASC");
    });
    const std::size_t total = ids.size();
    const std::stop_token stop = databaseManager_->backgroundStopToken();
    std::size_t processed = 0;
    try {
        while (processed < total) {
            if (stop.stop_requested()) {
                DatabaseManager::logBackgroundJobStopped();
                return;
            }
            const std::size_t before = processed;
            // Holds the single writer for a bounded time, however slow a session is.
            databaseManager_->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& db) {
                    const auto deadline = std::chrono::steady_clock::now() + writerHold_;
                    do {
                        const auto session = fetchRecordByKey<FocusSession>(db, ids[processed++]);
                        if (!session || !session->endTime) continue;
                        const auto signals = computeStageSignals(db, thresholds_, *session->endTime);
                        if (!signals) continue;
                        const auto classification = classifyStage(*signals, thresholds_, thresholds_.version);
                        persistClassification(db, classification, *signals, false);
                    } while (processed < total && std::chrono::steady_clock::now() < deadline);
                });
            });
            const auto interval = static_cast<std::size_t>(kProgressInterval);
            if (processed / interval != before / interval || processed == total) {
                AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationProgress);
            }
        }
    } catch (...) {
        // A quit interrupting the batch is no failure; the job runs again at the next start.
        if (!stop.stop_requested()) throw;
        DatabaseManager::logBackgroundJobStopped();
        return;
    }

    databaseManager_->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) {
            const auto newest = db.fetchOne<std::int64_t>(
                "SELECT id FROM stage_snapshots WHERE classifier_version = ?\n"
                "ORDER BY computed_at DESC, id DESC LIMIT 1",
                std::int64_t{thresholds_.version});
            const std::int64_t now = currentTimeMs();
            if (newest) {
                db.run("INSERT INTO current_stage (id, snapshot_id, updated_at)\nVALUES (1, ?, ?)\n"
                       "ON CONFLICT(id) DO UPDATE SET snapshot_id = excluded.snapshot_id, "
                       "updated_at = excluded.updated_at",
                       *newest, now);
            }
            db.run("INSERT INTO classifier_version_state (id, last_migrated_version, last_migration_at)\n"
                   "VALUES (1, ?, ?)\nON CONFLICT(id) DO UPDATE SET last_migrated_version = "
                   "excluded.last_migrated_version, last_migration_at = excluded.last_migration_at",
                   std::int64_t{thresholds_.version}, now);
        });
    });

    (stageStore_ ? *stageStore_ : CurrentStageStore::shared()).hydrate(*databaseManager_);
    AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationCompletedSessionsVersion);
}

}  // namespace tarnwick
