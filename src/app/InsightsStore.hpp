#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/RefreshPolicies.hpp"
#include "insight_cards/InsightsSnapshot.hpp"
#include "models/ObservationSpec.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;
class OneShotTimer;

// The store behind the Insights tab: the latest snapshot (top-row cards and
// energy map) of the current keyboard layout. It loads when started, when the
// tab comes back and when the database changes; loads run one at a time on
// the task pool and publish on the main thread. Database changes within 2 s
// of a refresh are deferred to one timer; tab returns within 1.5 s are
// skipped. A snapshot of another layout is dropped before any request, and
// a load finished after the layout changed is never published.
// Main thread only, except where noted.
class InsightsStore : public std::enable_shared_from_this<InsightsStore> {
public:
    using RefreshReason = InsightsRefreshReason;
    using Snapshot = InsightsSnapshot;
    using Clock = std::chrono::system_clock;
    // Produces one snapshot of a layout; may block; runs off the main thread.
    using SnapshotLoader = std::function<Snapshot(const std::string& layoutID, Clock::time_point now)>;
    // Runs a load off the main thread at a priority.
    using LoadRunner = std::function<void(TaskPriority priority, std::function<void()> work)>;
    // Starts the change observation; `onChange` may be called on any thread.
    using StartObservation = std::function<ObservationHandle(std::function<void()> onChange)>;

    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;  // none: empty snapshots and no observation
        std::function<std::string()> currentLayoutID;  // required
        std::unique_ptr<OneShotTimer> delayTimer;  // required: the deferred database refresh
        SnapshotLoader snapshotLoader;  // default: loadInsightsSnapshot on `db`
        std::function<Clock::time_point()> now;  // default: the system clock
        LoadRunner runLoad;  // default: the shared task pool
        StartObservation startObservation;  // default: the "insights.refresh" observation of `db`
        MainThreadExecutor* mainThread = nullptr;  // default: the process-wide executor
        RefreshTurns* refreshTurns = nullptr;  // none: the refreshes after commits need no turn
    };

    static constexpr double kMinForegroundRefreshInterval = 1.5;  // seconds
    static constexpr double kMinDbRefreshInterval = 2.0;          // seconds
    static constexpr double kSlowRefreshThresholdMs = 350.0;

    static std::shared_ptr<InsightsStore> create(Dependencies dependencies);
    ~InsightsStore();
    InsightsStore(const InsightsStore&) = delete;
    InsightsStore& operator=(const InsightsStore&) = delete;

    // Activates; the first start (or the first after a stop) also starts the
    // change observation and, without a snapshot, an initial load.
    void start();
    // Stops observing, drops queued and deferred work and discards a running
    // load's result; what is shown stays.
    void stop();
    void requestRefresh(RefreshReason reason);

    const std::optional<Snapshot>& snapshot() const { return snapshot_; }
    const std::vector<LegacyInsightCard>& insightCards() const { return insightCards_; }
    const std::optional<EnergyMapData>& energyMap() const { return energyMap_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    bool isActive() const { return isActive_; }
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return isStopped_; }
    bool pendingDbRefresh() const { return pendingDbRefresh_; }
    bool hasDelayedDbRefresh() const { return delayedDbRefreshScheduled_; }
    std::optional<Clock::time_point> lastRefreshAt() const { return lastRefreshAt_; }
    // While false, database changes are ignored (the tab is off screen).
    void setActive(bool active);

    // Any observable property changed.
    Signal<> changed;

    // The refresh queue, for tests.
    const RefreshEngine<RefreshReason>& refreshEngine() const { return *engine_; }

    // The "insights.refresh" observation: the change fingerprint, at most one
    // delivery per 0.8 s.
    static const ObservationSpec<std::int64_t>& changeObservationSpec();
    // How long the most recent fingerprint evaluation took; any thread.
    static std::optional<double> lastFingerprintEvaluationMs();

private:
    explicit InsightsStore(Dependencies dependencies);

    void handleDatabaseChange();
    void enqueue(RefreshReason reason);
    void scheduleDelayedDbRefresh(double delaySeconds);
    void delayedDbRefreshFired();
    void refresh(RefreshReason reason, std::stop_token stop, std::function<void()> done);
    // `layout`: the one the load was started for.
    void finishLoad(RefreshReason reason, const std::string& layout, Clock::time_point t0,
                    std::optional<Snapshot> snapshot, std::exception_ptr error, std::stop_token stop);
    double secondsSinceLastRefresh() const;
    std::int64_t elapsedMs(Clock::time_point t0) const;
    void setLoading(bool loading);

    Dependencies deps_;
    MainThreadExecutor& mainThread_;
    std::unique_ptr<RefreshEngine<RefreshReason>> engine_;

    bool isActive_ = false;
    std::optional<Snapshot> snapshot_;
    std::vector<LegacyInsightCard> insightCards_;
    std::optional<EnergyMapData> energyMap_;
    bool isLoading_ = false;
    std::optional<std::string> lastErrorMessage_;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    std::optional<ObservationHandle> observation_;
    bool delayedDbRefreshScheduled_ = false;  // the one deferral timer is armed
    bool pendingDbRefresh_ = false;           // a deferred database refresh is owed
    std::optional<Clock::time_point> lastRefreshAt_;
};

}  // namespace tarnwick
