#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "models/DatabaseManager.hpp"
#include "shared/RefreshEngine.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "shared/TabRefresh.hpp"
#include "trends/TrendSeries.hpp"
#include "vocabulary/TimeRange.hpp"

namespace tarnwick {

class MainThreadExecutor;

// The store behind the Trends tab: for the keyboard layout in use it keeps one
// snapshot of the four daily series per range and publishes the selected
// range's. Refreshes pass the reason's gate and a one-slot coalescing queue;
// each loads its ranges concurrently off the main thread and publishes them
// together, or nothing when one fails or the store stops meanwhile.
// Main thread only; create it with `create` (posted work holds it weakly).
class TrendsStore : public std::enable_shared_from_this<TrendsStore> {
public:
    using RefreshReason = TabRefreshReason;  // initial, foreground, dbChange, manual

    struct RefreshRequest {
        RefreshReason reason = RefreshReason::initial;
        std::set<TimeRange> ranges;
        bool operator==(const RefreshRequest&) const = default;
    };

    using RangeSnapshot = TrendRangeSnapshot;
    // Loads one range; runs on a worker thread and should give up with
    // `CancellationError` once `stop` is requested. `db` may be null when the
    // store was made without a database.
    using SnapshotLoader = std::function<RangeSnapshot(DatabaseManager* db, TimeRange range,
                                                       const std::string& layoutID, std::stop_token stop)>;
    // Waits `ns` nanoseconds (or until `stop`) without blocking the main
    // thread, then calls `done` on the main thread.
    using Sleep = std::function<void(std::uint64_t ns, std::stop_token stop, std::function<void()> done)>;

    struct Dependencies {
        // The database, looked up when the store starts; none or null: no
        // observation, and the default loader finds nothing.
        std::function<DatabaseManager*()> database;
        SnapshotLoader snapshotLoader;  // none: `loadSnapshot`
        std::function<std::string()> currentLayoutID;  // required: the keyboard layout in use
        // Runs one loader call off the main thread; none: the shared task pool, user-initiated.
        std::function<void(std::function<void()>)> runInBackground;
        RefreshTurns* refreshTurns = nullptr;  // none: the refreshes after commits need no turn
        Sleep sleep;                           // none: a sleeping helper thread
        std::function<double()> now;           // seconds on any steady scale; none: the monotonic clock
        MainThreadExecutor* mainThread = nullptr;  // none: the process-wide executor
    };

    static std::shared_ptr<TrendsStore> create(Dependencies dependencies);
    ~TrendsStore();
    TrendsStore(const TrendsStore&) = delete;
    TrendsStore& operator=(const TrendsStore&) = delete;

    // The default loader: the range's series for the layout, ending now.
    static RangeSnapshot loadSnapshot(DatabaseManager* db, TimeRange range, const std::string& layoutID,
                                      std::stop_token stop);

    // Begins the database observation and, until one refresh has published,
    // queues the initial refresh of the selected range. No-op while started.
    void start();
    // Ends the observation, drops queued and running refreshes and a waiting
    // deferred one; the published snapshots stay. No-op while stopped.
    void stop();
    // Applies the reason's gate and queues the request; returns at once.
    // No ranges: every loaded range, or the selected one when none is loaded.
    void requestRefresh(RefreshReason reason, std::optional<std::set<TimeRange>> ranges = std::nullopt);
    // Selects `range` and loads it when it has no snapshot yet.
    void selectRange(TimeRange range);
    // The selected range's snapshot, or its empty snapshot when not loaded.
    RangeSnapshot currentSnapshot() const;

    TimeRange selectedRange() const { return selectedRange_; }
    // The toolbar binding's setter; `selectRange` also loads.
    void setSelectedRange(TimeRange range);
    const std::map<TimeRange, RangeSnapshot>& snapshots() const { return snapshots_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    const std::optional<std::string>& activeLayoutID() const { return activeLayoutID_; }
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return isStopped_; }
    bool hasLoadedSnapshot() const { return hasLoadedSnapshot_; }
    std::optional<double> lastRefreshAt() const { return lastRefreshAt_; }
    bool hasDeferredDbRefresh() const { return deferredDbRefresh_ != nullptr; }

    // Emitted after any observable field changed (snapshots on every write).
    Signal<> changed;
    // Emitted when `selectedRange` changed.
    Signal<TimeRange> selectedRangeChanged;

    static constexpr double minForegroundRefreshInterval = 1.5;  // seconds
    static constexpr double minDbRefreshInterval = 0.9;          // seconds
    static constexpr double slowRefreshThresholdMs = 350;
    static constexpr const char* kObservationID = "trends.refresh";
    static constexpr double kObservationInterval = 0.8;  // seconds

    // The queue's merge: newer generation, higher-priority reason (older on a
    // tie), union of ranges, earlier enqueue time.
    static RefreshWorkItem<RefreshRequest> merge(const RefreshWorkItem<RefreshRequest>& older,
                                                 const RefreshWorkItem<RefreshRequest>& newer);

private:
    struct RefreshGroup;

    explicit TrendsStore(Dependencies dependencies);
    RefreshEngine<RefreshRequest>& engine();
    // The database, looked up on first use.
    DatabaseManager* database();
    // Drops the snapshots when the layout in use differs from theirs.
    void followLayout();
    void enqueue(RefreshReason reason, const std::optional<std::set<TimeRange>>& ranges);
    // A value of the "trends.refresh" observation: a changed token is a `dbChange`.
    void observedChangeToken(std::int64_t token);
    void deferDbRefresh(double delaySeconds);
    void runRefresh(const RefreshWorkItem<RefreshRequest>& item, std::stop_token stop, std::function<void()> done);
    void finishRefresh(const std::shared_ptr<RefreshGroup>& group, const RefreshRequest& request,
                       std::function<void()> done);
    void publish(const std::shared_ptr<RefreshGroup>& group, const RefreshRequest& request);
    void failRefresh(std::exception_ptr error, const RefreshRequest& request);
    // Whether a queued or running refresh already covers `range`.
    bool isQueued(TimeRange range) const;
    void setRefreshing(bool refreshing);
    void postToMain(std::function<void(TrendsStore&)> work);

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    TimeRange selectedRange_ = TimeRange::sevenDays;
    std::map<TimeRange, RangeSnapshot> snapshots_;
    bool isRefreshing_ = false;
    std::optional<std::string> lastErrorMessage_;
    std::optional<std::string> activeLayoutID_;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    DatabaseManager* db_ = nullptr;  // from `Dependencies::database` on first use
    ObservationHandle observationTask_;
    std::optional<std::int64_t> lastChangeToken_;  // the last value the observation delivered
    std::unique_ptr<RefreshEngine<RefreshRequest>> refreshEngine_;  // made on first use
    bool hasLoadedSnapshot_ = false;
    std::optional<double> lastRefreshAt_;  // `now()` of the last successful publish
    std::set<TimeRange> runningRanges_;    // of the refresh in flight
    std::set<TimeRange> waitingRanges_;    // of the one waiting request
    std::shared_ptr<std::stop_source> deferredDbRefresh_;  // the waiting deferred dbChange refresh
};

}  // namespace tarnwick
