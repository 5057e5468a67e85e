#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "models/InsightSnapshotQuerying.hpp"

namespace tarnwick {

class DatabaseManager;
class InsightCardMaterializer;
class InsightUnlockEngine;
class TaskPool;
struct InsightUnlockEngineResult;

// Decides when the insight cards of an input source are evaluated again and
// runs the evaluation: the daily aggregates, a dry-run shadow evaluation, the
// primary evaluation, the materialised cards, the shadow comparison, and the
// source's `insight_eval_state` row. At most one evaluation per source runs at
// a time (a utility task of the task pool holding the scheduler weakly);
// requests meanwhile fold into one forced follow-up. Errors never reach the
// callers: they are counted, logged and recorded in the state row.
//
// The in-flight set and pending reasons sit behind one mutex that is never
// held across a database call or a pipeline step.
class InsightUnlockScheduler : public std::enable_shared_from_this<InsightUnlockScheduler> {
public:
    using Clock = std::chrono::system_clock;

    enum class TriggerReason { startup, deltaThreshold, manual, coalesced, rolloutMigration };
    // "startup", "delta_threshold", "manual", "coalesced", "rollout_migration".
    static std::string_view rawValue(TriggerReason reason);
    static std::optional<TriggerReason> triggerReasonFromRaw(std::string_view raw);

    struct Configuration {
        std::int64_t cadenceMs = 300000;
        std::int64_t deltaWordEventsThreshold = 250;
        int topN = 3;
    };

    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;  // required
        Configuration config;
        std::function<Clock::time_point()> nowProvider;                      // empty: the system clock
        std::function<PerformanceFeatureFlagsSnapshot()> featureFlagsProvider;  // empty: every flag on
        // Replaces the pipeline when set: runs while the engine flag is on.
        std::function<void(const std::string& inputSourceId, TriggerReason reason)> runHook;
        // The daily aggregates of a source since its last success (none: all).
        std::function<void(const std::string& inputSourceId, std::optional<std::int64_t> sinceMs)> runAggregates;
        std::shared_ptr<InsightUnlockEngine> unlockEngine;       // required without runHook
        std::shared_ptr<InsightCardMaterializer> materializer;  // required without runHook
        TaskPool* pool = nullptr;                                // null: `TaskPool::shared()`
    };

    static std::shared_ptr<InsightUnlockScheduler> create(Dependencies dependencies);
    InsightUnlockScheduler(const InsightUnlockScheduler&) = delete;
    InsightUnlockScheduler& operator=(const InsightUnlockScheduler&) = delete;

    // Queues or starts an evaluation of the source and returns at once. An
    // empty id is ignored; a source in flight keeps this reason as its one
    // pending reason (replacing an earlier one).
    void trigger(const std::string& inputSourceId, TriggerReason reason, bool force);

    // One attempt with its gates (cadence, new word events, feature flags).
    // Throws the failed step's error after recording it in the state row.
    void evaluateIfDue(const std::string& inputSourceId, TriggerReason reason, bool force);

    // Telemetry only: how many places of the shadow ranking differ from the
    // primary one, or from the stored cards without a primary.
    void shadowCompare(const std::string& inputSourceId, const InsightUnlockEngineResult& shadow,
                       const InsightUnlockEngineResult* primary);
    static int shadowDriftCount(const std::vector<std::string>& baseline, const std::vector<std::string>& shadow);

    // At shutdown: no new evaluation starts, pending ones are dropped, and a
    // running one ends at its next step without writing. Returns at once.
    void stop();
    // Waits until no evaluation runs; false when `timeout` passed first.
    bool waitForIdle(std::chrono::milliseconds timeout);

private:
    explicit InsightUnlockScheduler(Dependencies dependencies);
    void run(const std::string& inputSourceId, TriggerReason reason, bool force);
    void runPipeline(const std::string& inputSourceId, Clock::time_point now,
                     std::optional<std::int64_t> lastSuccessMs, const PerformanceFeatureFlagsSnapshot& flags,
                     const InsightRowCounts& counts);
    void throwIfStopped() const;
    std::vector<std::string> storedCardIds(const std::string& inputSourceId);

    Dependencies dependencies_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::set<std::string> inFlightInputSources_;
    std::map<std::string, TriggerReason> pendingReasonsByInputSource_;
    bool stopped_ = false;
};

}  // namespace tarnwick
