#pragma once

#include <chrono>

#include <cstdint>
#include <memory>
#include <mutex>

#include "stages/RegimeSignalThresholds.hpp"

namespace tarnwick {

class CurrentStageStore;
class DatabaseManager;

// Brings the stored stage history up to the current classifier version once:
// replays the classification of every closed focus session as of its end,
// stores the new snapshots, points the current stage at the newest, records
// the version as done and refreshes the current-stage store. Writes in
// batches bounded by time; the database's background stop ends it between
// or in a batch (one line logged, no error), to run again at the next start.
class StageMigrationJob {
public:
    // The longest one write transaction of the job holds the writer.
    static constexpr std::chrono::milliseconds kWriterHold{100};
    static constexpr std::int64_t kProgressInterval = 500;  // sessions between progress logs
    // The setting (this prefix and the classifier version) that holds the
    // last replayed session of an unfinished run as "<start_time>:<id>".
    static constexpr const char* kProgressSettingPrefix = "stage_migration_progress_v";

    StageMigrationJob(std::shared_ptr<DatabaseManager> databaseManager,
                      RegimeSignalThresholds thresholds = RegimeSignalThresholds::current(),
                      CurrentStageStore* stageStore = nullptr);

    // Runs the migration when the stored version is not this classifier's;
    // throws the first database error (the batch in progress rolls back,
    // earlier batches stay, and the version is not recorded).
    void run();

    // The writer hold of one batch (`kWriterHold`); at zero every session is
    // a batch of its own. For tests.
    void setWriterHold(std::chrono::milliseconds hold) { writerHold_ = hold; }

private:
    bool isDue();

    std::shared_ptr<DatabaseManager> databaseManager_;
    RegimeSignalThresholds thresholds_;
    CurrentStageStore* stageStore_;  // null: the shared store
    std::chrono::milliseconds writerHold_ = kWriterHold;
    std::mutex running_;             // one run at a time
};

}  // namespace tarnwick
