#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "curriculum/PlannedStep.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "models/ObservationSpec.hpp"
#include "overview/OverviewData.hpp"
#include "shared/RefreshEngine.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "shared/TaskPool.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;
class MainThreadExecutor;
class OverviewAggregationEngine;
class OverviewProjectionEngine;
class PerformanceOptimizationSession;
struct OverviewProjectionRefreshResult;
struct OverviewRefreshIntent;

// The store behind the Overview tab: the published overview of the four time
// ranges for the keyboard layout in use, the Up Next plan, and the machinery
// that keeps both current. Refreshes come from the tab (`foreground`), from
// the "overview.refresh" database watermark (`dbChange`) and from start-up;
// they are spaced, coalesced into one refresh queue and computed off the main
// thread on the path the feature flags choose (projection or aggregation,
// else the canonical build). The last published snapshot is kept in the
// encrypted database so the next launch shows it at once.
//
// Main thread only: every operation and every property read runs there, and
// no operation waits. Loaders run on the task pool and post their results
// back. Create it with `create` (posted work holds it weakly).
//
// The store coordinates; the parts live beside it: the refresh planning in
// `OverviewRefreshPlanner`, a run's load in `OverviewPrimaryLoad`, publishing
// in `OverviewPublishing` and `OverviewStartupSnapshotCache`, the shadow
// check in `OverviewShadowParity`, the Up Next reads in `OverviewUpNextPlan`.
class OverviewStore : public std::enable_shared_from_this<OverviewStore> {
public:
    enum class RefreshReason { initial, dbChange, manual, foreground };
    enum class UpNextEmptyState { coldStart, sessionComplete };

    // One Up Next item; identified by the diagnosis's planned step (0 without one).
    struct PlanItem {
        DrillDiagnosis diagnosis;
        std::int64_t id() const { return diagnosis.plannedStepId.value_or(0); }
    };

    using Clock = std::chrono::system_clock;

    // ---- loaders: each may block and runs off the main thread

    // The canonical build of all four ranges at `nowMs`.
    using SnapshotLoader = std::function<OverviewSnapshot(DatabaseManager& db, std::int64_t nowMs)>;
    // The canonical build of some ranges only.
    using RangeLoader = std::function<std::map<OverviewTimeRange, OverviewData>(
        DatabaseManager& db, const std::set<OverviewTimeRange>& ranges, std::int64_t nowMs)>;
    // The snapshot stored in the projection read model of an input source, or none.
    using ProjectionSnapshotLoader = std::function<std::optional<OverviewSnapshot>(const std::string& inputSourceId)>;
    // Brings the projection read model of an input source up to date.
    using ProjectionRefreshLoader = std::function<OverviewProjectionRefreshResult(
        const std::string& inputSourceId, bool forceRebuild, std::int64_t nowMs)>;
    // The cheap fallback snapshot.
    using LightweightSnapshotLoader = std::function<OverviewSnapshot(DatabaseManager& db, std::int64_t nowMs)>;
    // The remaining steps of the newest open curriculum session, planning nothing.
    using PlanPeek = std::function<std::vector<PlannedStep>(DatabaseManager& db, const std::string& inputSourceId,
                                                            const std::optional<std::string>& stage)>;
    // The learner's mastery of a target for an input source, in percent; 50 when unknown.
    using MasteryLookup = std::function<double(const std::string& value, MasteryTarget::EntityType type,
                                               const std::string& inputSourceId)>;
    // Waits `ns` nanoseconds without blocking the main thread, then calls
    // `done` on the main thread, also when `stop` ended the wait early.
    using Sleep = std::function<void(std::uint64_t ns, std::stop_token stop, std::function<void()> done)>;

    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;  // required
        // Read at the moments a refresh decides its path; required.
        std::function<PerformanceFeatureFlagsSnapshot()> featureFlagsProvider;
        // The keyboard layout in use, read on the main thread; none: "".
        std::function<std::string()> currentLayoutID;
        // The current stage's raw value, read on the main thread; none: no stage.
        std::function<std::optional<std::string>()> currentStage;

        SnapshotLoader snapshotLoader;                    // none: the canonical build on `db`
        RangeLoader rangeLoader;                          // none: the canonical build of the asked ranges
        ProjectionSnapshotLoader projectionSnapshotLoader;  // none: `projectionEngine`'s stored snapshot
        ProjectionRefreshLoader projectionRefreshLoader;  // none: `projectionEngine`'s refresh or rebuild
        LightweightSnapshotLoader lightweightSnapshotLoader;  // none: the lightweight build on `db`
        std::shared_ptr<OverviewProjectionEngine> projectionEngine;    // none: one over `db`
        std::shared_ptr<OverviewAggregationEngine> aggregationEngine;  // none: one over the loaders above
        // The name Top apps shows for an application id, asked off the main
        // thread; none: the id's last piece. Used by the loaders and engine made here.
        std::function<std::string(const std::string& bundleId)> appDisplayName;
        PlanPeek peek;          // none: no session is open
        MasteryLookup mastery;  // none: 50 for every target

        // Runs blocking work off the main thread; none: the shared task pool.
        std::function<void(TaskPriority priority, std::function<void()> work)> runInBackground;
        RefreshTurns* refreshTurns = nullptr;  // none: the refreshes after commits need no turn
        Sleep sleep;                         // none: a sleeping helper thread
        std::function<Clock::time_point()> now;  // none: the system clock
        MainThreadExecutor* mainThread = nullptr;  // none: the process-wide executor
        // The warm snapshot's settings row, read, written and removed off the
        // main thread; each may block or throw. None: the `settings` table of `db`.
        std::function<std::optional<std::string>(const std::string& key)> readSetting;
        std::function<void(const std::string& key, const std::string& value)> writeSetting;
        std::function<void(const std::string& key)> removeSetting;
        // The per-run switch of the optimized path; none: the process-wide one.
        PerformanceOptimizationSession* optimizationSession = nullptr;
        // True while one-time jobs rewrite the history; their writes space the
        // refreshes after database changes further apart. None: never.
        std::function<bool()> historyFillsRunning;
        // Starts the watermark observation; `onChange` may run on any thread.
        // None: the "overview.refresh" observation of `db`.
        std::function<ObservationHandle(std::function<void(std::int64_t)> onChange)> startObservation;
    };

    // Spacing and limits of the refresh path.
    static constexpr double minDbRefreshInterval = 0.55;         // seconds
    // While the one-time fills rewrite the history (the user not typing):
    // each refresh then reads the whole history's bursts again.
    static constexpr double minDbRefreshIntervalDuringFills = 30.0;  // seconds
    static constexpr double minForegroundRefreshInterval = 1.5;  // seconds
    static constexpr double slowRefreshThresholdMs = 300.0;
    static constexpr int maxPendingQueueDepth = 1;  // one run in flight, one queued
    static constexpr std::uint64_t startupProjectionInitialRetryDelayNs = 75'000'000;
    static constexpr std::uint64_t startupProjectionMaxRetryDelayNs = 750'000'000;
    static constexpr const char* kObservationID = "overview.refresh";
    static constexpr double kObservationInterval = 0.45;  // seconds

    static std::shared_ptr<OverviewStore> create(Dependencies dependencies);
    ~OverviewStore();
    OverviewStore(const OverviewStore&) = delete;
    OverviewStore& operator=(const OverviewStore&) = delete;

    // Starts the change observation and, while nothing is shown, the warm
    // start and the start-up projection. No-op while started.
    void start();
    // Ends the observation, the deferred and start-up work and the refresh
    // queue; what is shown stays. No-op while stopped.
    void stop();

    // The figures of `range`; the placeholder until there are some.
    const OverviewData& overviewData(OverviewTimeRange range) const;

    // Asks for a refresh of `ranges` (none: the reason's default). Returns at
    // once; `completion` runs on the main thread once the request was dropped,
    // deferred or queued behind running work, or, when the queue was idle,
    // once the queue is idle again.
    void requestRefresh(RefreshReason reason, std::optional<std::set<OverviewTimeRange>> ranges = std::nullopt,
                        std::function<void()> completion = {});
    // Calls `resume` on the main thread once no refresh is queued or running.
    void waitUntilIdle(std::function<void()> resume);
    // A change refresh put off by the fills' longer spacing runs at the usual
    // spacing instead: what the fills changed last shows as soon as in the
    // other tabs. The stored projection, which the fills' rewrites of past
    // days leave behind, is brought up to date too (once the start-up's own
    // refresh of it is done), so that the next launch finds it current.
    void historyFillsEnded();

    // Recomputes the Up Next plan from the open curriculum session; `completion`
    // runs on the main thread when the plan and its empty state are written.
    void refreshUpNextPlan(std::function<void()> completion = {});

    // ---- observable state (notified through `changed`)

    const std::optional<OverviewSnapshot>& snapshot() const { return snapshot_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    const std::optional<std::vector<PlanItem>>& planItems() const { return planItems_; }
    UpNextEmptyState upNextEmptyState() const { return upNextEmptyState_; }
    const std::optional<std::string>& focusCelebrationMessage() const { return focusCelebrationMessage_; }
    const std::optional<Clock::time_point>& planDismissedDate() const { return planDismissedDate_; }
    const std::set<OverviewTimeRange>& liveRefreshRanges() const { return liveRefreshRanges_; }
    bool hasStarted() const { return hasStarted_; }
    bool isStopped() const { return isStopped_; }
    const std::optional<Clock::time_point>& lastRefreshAt() const;
    const std::set<OverviewTimeRange>& dirtyRangesNeedingRefresh() const;

    // The ranges the tab shows; equal sets notify nobody.
    void setLiveRefreshRanges(std::set<OverviewTimeRange> ranges);
    // The tab's dismissal: `setPlanItems(std::nullopt)` and the dismissal time.
    void setPlanItems(std::optional<std::vector<PlanItem>> items);
    void setPlanDismissedDate(std::optional<Clock::time_point> date);

    // Up Next, as the card shows it: hidden on the day it was dismissed.
    bool hasActivePlanItems() const;
    bool isUpNextVisible() const;
    std::vector<DrillDiagnosis> planDiagnoses() const;

    // Emitted on the main thread after any observable property changed
    // (`snapshot` and `planItems` on every write).
    Signal<> changed;

    // ---- helpers, public for the tests and the other builds

    static std::string_view rawValue(RefreshReason reason);
    // The settings key of an input source's warm snapshot.
    static std::string startupCacheKey(const std::string& inputSourceId);
    static constexpr const char* kStartupCacheKeyPrefix = "overview_startup_snapshot_cache_v1_";
    static constexpr std::int64_t kStartupCacheSnapshotVersion = 1;

    // The check every candidate snapshot passes: each range present, its six
    // headline figures finite. Throws `RefreshInvariantError`.
    static void validateRefreshInvariants(const OverviewSnapshot& snapshot);

    // What a publish puts on screen: ranges outside `refreshedRanges` (none:
    // all) keep the published figures, and a refreshed range that lost its
    // WPM while it still counts words keeps the published WPM figures.
    struct PublishMerge {
        OverviewSnapshot snapshot;
        std::vector<OverviewTimeRange> preserved;  // kept out of scope
        std::vector<OverviewTimeRange> guarded;    // WPM kept
    };
    static PublishMerge mergeForPublish(const std::optional<OverviewSnapshot>& published,
                                        const OverviewSnapshot& incoming, RefreshReason reason,
                                        const std::optional<std::set<OverviewTimeRange>>& refreshedRanges);

    // The first difference between the canonical and the optimized snapshot,
    // as "missing_range:Week" or "Week:burstCount"; none when they agree.
    static std::optional<std::string> parityDifference(const OverviewSnapshot& canonical,
                                                       const OverviewSnapshot& optimized);
    static std::optional<std::string> parityDifference(const OverviewData& canonical, const OverviewData& optimized);

    // The default canonical build: every range of `inputSourceId` computed
    // from the raw tables by reads run side by side, nothing stored. Blocks.
    static OverviewSnapshot loadCanonicalSnapshot(DatabaseManager& db, const std::string& inputSourceId,
                                                  std::int64_t nowMs);

    // The default lightweight build: every range of `inputSourceId` from its
    // daily statistics and Today's and the Week's burst samples. Blocks.
    static OverviewSnapshot loadLightweightSnapshot(DatabaseManager& db, const std::string& inputSourceId,
                                                    std::int64_t nowMs);

    // The input source the store's loaders run for, on the thread that runs
    // them; "" outside a load. The default loaders read it.
    static std::string currentLoadInputSource();

private:
    explicit OverviewStore(Dependencies dependencies);

    struct Impl;
    using RefreshIntent = OverviewRefreshIntent;
    struct RunState;
    std::unique_ptr<Impl> impl_;

    // ---- requests
    void triggerRefresh(RefreshReason reason, std::optional<std::set<OverviewTimeRange>> ranges, double requestedAt,
                        std::function<void()> completion);
    void enqueueRefreshIntent(const RefreshIntent& intent);
    void scheduleDelayedDbRefresh(const RefreshIntent& intent, double delaySeconds);
    bool isInitialInFlight() const;
    // The spacing of the refreshes after database changes, in seconds.
    double dbRefreshInterval() const;
    void startChangeObservation();

    // ---- the run
    void performRefresh(const RefreshIntent& intent, std::function<void()> done);
    void finishLoadedRun(const RefreshIntent& intent, std::shared_ptr<RunState> run, std::function<void()> done);
    void finishRefreshRun(RefreshReason reason);

    // ---- start-up
    void hydrateFromWarmCache(const std::string& layout);
    void runStartupProjection(PerformanceFeatureFlagsSnapshot flags);
    void runStartupAttempt(const std::string& layout, std::uint64_t delayNs);
    void startupAttempt(const std::string& layout, std::function<void(bool retry)> then);
    void refreshStartupProjection(const std::string& layout, std::int64_t startedAtMs, bool forceRebuild,
                                  std::function<void(bool retry)> then);
    void publishStartupLightweightSnapshot(std::int64_t startedAtMs, const std::string& source,
                                           std::function<void()> then);
    // The start-up's projection work is over: a stored refresh owed meanwhile runs now.
    void startupProjectionSettled();
    // Refreshes the stored projection in the background and publishes nothing.
    void refreshStoredProjection();
    // False when a refresh run that began reading at or after `readStartedAt`
    // has published: the start-up figures are older and are not shown.
    bool publishStartup(const OverviewSnapshot& loaded, std::string_view source, const std::string& cacheLayout,
                        double hydrationMs, double readStartedAt);

    // ---- publishing
    OverviewSnapshot prepareSnapshotForPublish(const OverviewSnapshot& incoming, RefreshReason reason,
                                               std::string_view source,
                                               const std::optional<std::set<OverviewTimeRange>>& refreshedRanges);
    void emitStartupMetricsIfNeeded(RefreshReason reason, bool hadPublishedSnapshot, double hydrationMs);
    void saveStartupSnapshotCache(const OverviewSnapshot& snapshot, const std::string& inputSourceId);

    void runShadowParity(RefreshReason reason, std::int64_t nowMs, const OverviewSnapshot& canonical,
                         PerformanceFeatureFlagsSnapshot flags, std::function<void()> done);

    void setSnapshot(std::optional<OverviewSnapshot> snapshot);
    void setRefreshing(bool refreshing);
    void setLastErrorMessage(std::optional<std::string> message);
    void setUpNextEmptyState(UpNextEmptyState state);
    void setFocusCelebrationMessage(std::optional<std::string> message);
    double absoluteNow() const;
    void post(std::function<void(OverviewStore&)> work);
    void inBackground(TaskPriority priority, std::function<void()> work);

    std::optional<OverviewSnapshot> snapshot_;
    bool isRefreshing_ = false;
    std::optional<std::string> lastErrorMessage_;
    std::optional<std::vector<PlanItem>> planItems_;
    UpNextEmptyState upNextEmptyState_ = UpNextEmptyState::coldStart;
    std::optional<std::string> focusCelebrationMessage_;
    std::optional<Clock::time_point> planDismissedDate_;
    bool hasStarted_ = false;
    bool isStopped_ = false;
    std::set<OverviewTimeRange> liveRefreshRanges_{OverviewTimeRange::today};
    // When the newest published refresh run began its read. The start-up
    // projection task's reads can take seconds on a long history while a
    // database change's refresh publishes newer figures.
    std::optional<double> lastPublishedRunReadAt_;
};

// Why a candidate snapshot was refused.
class RefreshInvariantError : public std::runtime_error {
public:
    enum class Kind { missingRange, nonFiniteRange };
    RefreshInvariantError(Kind kind, OverviewTimeRange range);
    Kind kind() const { return kind_; }
    OverviewTimeRange range() const { return range_; }

private:
    Kind kind_;
    OverviewTimeRange range_;
};

}  // namespace tarnwick
