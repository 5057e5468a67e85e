#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "shared/Signal.hpp"

namespace tarnwick {

class DatabaseInsightSnapshotReads;
class DatabaseManager;
class InsightAggregateEngine;
class InsightFeatureSnapshotBuilder;
class InsightUnlockScheduler;
class Preferences;

// The insight cards of the running program: one unlock scheduler over the
// application's database, its engines, and the three ways evaluations start
// (every 250 stored words, once per launch, a stage transition).
class InsightCardServices {
public:
    // `database` and `preferences` must outlive the services.
    InsightCardServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences);
    ~InsightCardServices();  // stops the scheduler; a running evaluation ends on its own
    InsightCardServices(const InsightCardServices&) = delete;
    InsightCardServices& operator=(const InsightCardServices&) = delete;

    // The capture queue's hook after 250 stored words, from any thread: on
    // the main thread, evaluates the current keyboard layout.
    void insightDeltaThresholdReached();
    // On the main thread, once the database is open: the launch's one
    // evaluation of the current layout (later calls do nothing), preceded by
    // a forced one when the one-time rollout of the insight flags applies.
    // Waits for a layout when none is known yet.
    void evaluateAtLaunch();
    // The stage pipeline's renderer: an engine of its own over the regular
    // and stage-transition cards, then the source's cards stored at once.
    // Blocks; throws the database's errors.
    void renderTransitionCards(DatabaseManager& database, const std::string& inputSourceId, std::int64_t nowMs);
    // At quit: nothing new starts. Returns at once.
    void stop();

    InsightUnlockScheduler& scheduler() { return *scheduler_; }

private:
    std::shared_ptr<DatabaseManager> database_;
    Preferences& preferences_;
    std::unique_ptr<DatabaseInsightSnapshotReads> snapshotReads_;  // what the snapshot builder reads through
    std::unique_ptr<InsightFeatureSnapshotBuilder> snapshotBuilder_;
    std::unique_ptr<InsightAggregateEngine> aggregateEngine_;
    std::shared_ptr<InsightUnlockScheduler> scheduler_;
    bool launched_ = false;         // main thread
    bool launchTriggered_ = false;  // main thread: the launch's evaluation has been asked for
    ScopedConnection layoutWait_;  // main thread: the launch waiting for a layout
};

}  // namespace tarnwick
