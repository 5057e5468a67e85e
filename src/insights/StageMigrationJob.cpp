#include "insights/StageMigrationJob.hpp"

#include <algorithm>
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
    std::size_t processed = 0;
    for (std::size_t offset = 0; offset < total; offset += kBatchSize) {
        const std::size_t end = std::min(offset + kBatchSize, total);
        databaseManager_->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& db) {
                for (std::size_t i = offset; i < end; ++i) {
                    const auto session = fetchRecordByKey<FocusSession>(db, ids[i]);
                    if (!session || !session->endTime) continue;
                    const auto signals = computeStageSignals(db, thresholds_, *session->endTime);
                    if (!signals) continue;
                    const auto classification = classifyStage(*signals, thresholds_, thresholds_.version);
                    persistClassification(db, classification, *signals, false);
                }
            });
        });
        processed += end - offset;
        if (processed % kProgressInterval == 0 || processed == total) {
            AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationProgress);
        }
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
