#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "shared/RefreshEngine.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "shared/TabRefresh.hpp"
#include "training/TrainingSnapshot.hpp"

namespace tarnwick {

class MainThreadExecutor;

// The store behind the Training tab: the training snapshot of the keyboard
// layout in use. Refreshes pass a per-reason throttle and a one-slot
// coalescing queue; each loads off the main thread (the fast loader first
// while nothing is shown) and publishes on the main thread, or nothing once
// the store stopped. Main thread only; create it with `create`.
class TrainingStore : public std::enable_shared_from_this<TrainingStore> {
public:
    using RefreshReasonKind = TabRefreshReason;  // targetGraduated, initial, foreground, dbChange, manual
    struct RefreshReason {
        RefreshReasonKind kind = RefreshReasonKind::initial;
        std::string id;  // the graduated pattern of `targetGraduated`
        bool operator==(const RefreshReason&) const = default;
    };
    static RefreshReason reason(RefreshReasonKind kind) { return RefreshReason{kind, {}}; }

    using Snapshot = TrainingSnapshot;
    // What the main thread reads before a load and hands to the loaders.
    struct LoadContext {
        std::string layoutID;
        std::optional<std::string> stage;  // the current stage's raw value
        std::string todayKey;                            // the local day, "yyyy-MM-dd"
        std::optional<std::string> lastDrillNudgeDate;   // the day the drill nudge last showed
    };
    // Runs on a worker thread; `db` may be null when the store has no database.
    using SnapshotLoader = std::function<Snapshot(DatabaseManager* db, const LoadContext& context, std::stop_token stop)>;
    using FastSnapshotLoader =
        std::function<std::optional<Snapshot>(DatabaseManager* db, const LoadContext& context, std::stop_token stop)>;
    using Sleep = std::function<void(std::uint64_t ns, std::stop_token stop, std::function<void()> done)>;

    struct Dependencies {
        std::function<DatabaseManager*()> database;  // none or null: no observation
        SnapshotLoader snapshotLoader;               // required in practice; none: empty snapshots
        FastSnapshotLoader fastSnapshotLoader;       // none: no fast path
        std::function<std::string()> currentLayoutID;
        std::function<std::optional<std::string>()> currentStage;  // main thread
        // The drill nudge's day keys, main thread. None: the nudge is never
        // remembered. `todayKey` none: the local day of the system clock.
        std::function<std::string()> todayKey;
        std::function<std::optional<std::string>()> lastDrillNudgeDate;
        std::function<void(const std::string&)> setLastDrillNudgeDate;
        // Reads the layout's start-up cache off the main thread; none: no cache.
        std::function<std::optional<Snapshot>(DatabaseManager* db, const std::string& layoutID)> readStartupCache;
        // The recent mistypes of cached targets, off the main thread; none: a
        // hydrated snapshot shows none until the first refresh.
        std::function<std::map<std::string, std::vector<TrainingFocusMistypePair>>(
            DatabaseManager* db, const std::vector<TrainingFocusTarget>& targets, const std::string& layoutID)>
            loadMistypePairs;
        // Called on the main thread with each snapshot the store applies (the start-up cache).
        std::function<void(const Snapshot&)> didApply;
        // The database's change fingerprint (`training_store_queries::changeFingerprint`),
        // read off the main thread before each full load; none: a scheduled read of it.
        std::function<std::optional<std::int64_t>(DatabaseManager* db)> readChangeFingerprint;
        // Runs one load off the main thread; none: the shared task pool, user-initiated.
        std::function<void(std::function<void()>)> runInBackground;
        RefreshTurns* refreshTurns = nullptr;  // none: the refreshes after commits need no turn
        // While the one-time fills rewrite the history (and the user is not
        // typing), refreshes after commits keep the longer spacing; none: never.
        std::function<bool()> historyFillsRunning;
        Sleep sleep;                   // none: a sleeping helper thread
        std::function<double()> now;   // seconds; none: the monotonic clock
        MainThreadExecutor* mainThread = nullptr;
    };

    static std::shared_ptr<TrainingStore> create(Dependencies dependencies);
    ~TrainingStore();
    TrainingStore(const TrainingStore&) = delete;
    TrainingStore& operator=(const TrainingStore&) = delete;

    // True when this call started the store. Begins the observation and
    // queues the initial refresh.
    bool start();
    // Ends the observation and drops queued and running refreshes; the
    // snapshot stays.
    void stop();
    // Applies the reason's throttle and queues the request; returns at once.
    void requestRefresh(RefreshReason reason);
    void requestRefresh(RefreshReasonKind kind) { requestRefresh(reason(kind)); }
    // Shows a snapshot (the start-up cache) while none is shown yet.
    void hydrate(Snapshot snapshot);
    // What the observation delivers (at its start, and after commits): a
    // refresh after commits, unless the last load already read this state.
    // A fingerprint that arrives while a refresh is queued or running waits
    // for it to end.
    void databaseChanged(std::int64_t fingerprint);

    const std::optional<Snapshot>& snapshot() const { return snapshot_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    bool showDrillNudge() const { return showDrillNudge_; }
    void setShowDrillNudge(bool show);
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return isStopped_; }
    std::optional<double> lastRefreshAt() const { return lastRefreshAt_; }

    Signal<> changed;

    static constexpr double minForegroundRefreshInterval = 1.5;  // seconds
    static constexpr double minDbRefreshInterval = 0.9;          // seconds
    static constexpr double minDbRefreshIntervalDuringFills = 30.0;  // seconds
    static constexpr double slowRefreshThresholdMs = 350;
    static constexpr const char* kObservationID = "training.refresh";
    static constexpr double kObservationInterval = 0.6;  // seconds

    static RefreshWorkItem<RefreshReason> merge(const RefreshWorkItem<RefreshReason>& pending,
                                                const RefreshWorkItem<RefreshReason>& incoming);

private:
    explicit TrainingStore(Dependencies dependencies);
    RefreshEngine<RefreshReason>& engine();
    DatabaseManager* database();
    void enqueue(const RefreshReason& reason);
    void deferDbRefresh(double delaySeconds);
    void runRefresh(const RefreshWorkItem<RefreshReason>& item, std::stop_token stop, std::function<void()> done);
    // Loads and shows the open session's targets while the first full load runs.
    void loadFastSnapshot(DatabaseManager* db, const LoadContext& context, std::stop_token stop,
                          const std::string& reasonName, AppLogName reasonLogName, double t0);
    void apply(Snapshot snapshot, bool markRefreshed, const std::string& nudgeDayKey = {});
    // Loads the recent mistypes of a hydrated snapshot's targets and shows them
    // unless a refresh has replaced that snapshot.
    void warmMistypeEvidence(const Snapshot& cached);
    // The start-up cache's read ended, with or without a snapshot shown.
    void startupCacheRead();
    void setRefreshing(bool refreshing);

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    std::optional<Snapshot> snapshot_;
    bool isRefreshing_ = false;
    std::optional<std::string> lastErrorMessage_;
    std::optional<std::int64_t> loadedFingerprint_;  // read before the last applied full load
    std::optional<std::int64_t> heldFingerprint_;    // arrived while a refresh was queued or running
    bool showDrillNudge_ = false;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    DatabaseManager* db_ = nullptr;
    ObservationHandle observationTask_;
    std::unique_ptr<RefreshEngine<RefreshReason>> refreshEngine_;
    std::optional<double> lastRefreshAt_;
    std::shared_ptr<std::stop_source> deferredDbRefresh_;
    bool startupCacheReading_ = false;
    std::function<void()> fastLoadAfterCacheMiss_;  // the first refresh's, while the cache is read
};

}  // namespace tarnwick
