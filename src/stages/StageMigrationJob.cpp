#include "stages/StageMigrationJob.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/StageClassificationQueries.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/StageRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "stages/CurrentStageStore.hpp"
#include "stages/StageClassificationPipeline.hpp"

namespace tarnwick {

StageMigrationJob::StageMigrationJob(std::shared_ptr<DatabaseManager> databaseManager,
                                     RegimeSignalThresholds thresholds, CurrentStageStore* stageStore)
    : databaseManager_(std::move(databaseManager)), thresholds_(thresholds), stageStore_(stageStore) {}

bool StageMigrationJob::isDue() {
    const auto state = databaseManager_->scheduledRead("stage_migration_job.is_due", [](Connection& db) {
        return fetchRecordByKey<ClassifierVersionState>(db, std::int64_t{1});
    });
    return !state || state->lastMigratedVersion != thresholds_.version;
}

void StageMigrationJob::run() {
    std::lock_guard running(running_);
    if (!isDue()) return;
    AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationStartingVersion);

    // Each batch saves where it got to with its writes, so a run stopped by a
    // quit goes on from there at the next start instead of from the beginning.
    const std::string progressKey = kProgressSettingPrefix + std::to_string(thresholds_.version);
    const auto sessions = databaseManager_->scheduledRead("stage_migration_job.run", [&](Connection& db) {
        std::int64_t afterStart = std::numeric_limits<std::int64_t>::min(), afterId = 0;
        if (const auto saved = fetchSettingValue(db, progressKey)) {
            const auto colon = saved->find(':');
            if (colon != std::string::npos) {
                try {
                    afterStart = std::stoll(saved->substr(0, colon));
                    afterId = std::stoll(saved->substr(colon + 1));
                } catch (const std::exception& error) {
                    logCaughtError("stage_migration_job.saved_progress", error);
                    afterStart = std::numeric_limits<std::int64_t>::min();
                    afterId = 0;
                }
            }
        }
        return stage_classification_queries::closedSessionsAfter(db, afterStart, afterId);
    });
    const std::size_t total = sessions.size();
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
                        const auto session = fetchRecordByKey<FocusSession>(db, sessions[processed++].id);
                        if (!session || !session->endTime) continue;
                        const auto signals = computeStageSignals(db, thresholds_, *session->endTime);
                        if (!signals) continue;
                        const auto classification = classifyStage(*signals, thresholds_, thresholds_.version);
                        persistClassification(db, classification, *signals, false);
                    } while (processed < total && std::chrono::steady_clock::now() < deadline);
                    const auto& last = sessions[processed - 1];
                    saveSettingValue(db, progressKey, std::to_string(last.startTime) + ":" + std::to_string(last.id));
                });
            });
            const auto interval = static_cast<std::size_t>(kProgressInterval);
            if (processed / interval != before / interval || processed == total) {
                AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationProgress);
            }
        }
    } catch (const std::exception&) {
        // A quit interrupting the batch is no failure; the job runs again at the next start.
        if (!stop.stop_requested()) throw;
        DatabaseManager::logBackgroundJobStopped();
        return;
    }

    databaseManager_->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) {
            const auto newest = stage_classification_queries::newestSnapshotId(db, thresholds_.version);
            const std::int64_t now = currentTimeMs();
            if (newest) stage_classification_queries::pointCurrentStageAt(db, *newest, now);
            stage_classification_queries::recordMigratedVersion(db, thresholds_.version, now);
            stage_classification_queries::deleteSetting(db, progressKey);
        });
    });

    (stageStore_ ? *stageStore_ : CurrentStageStore::shared()).hydrate(*databaseManager_);
    AppLog::info(AppLog::EventID::stageMigrationJobStageMigrationCompletedSessionsVersion);
}

}  // namespace tarnwick
