#include "overview/OverviewStore.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/OverviewStoreQueries.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewAggregationEngine.hpp"
#include "overview/OverviewCanonicalBuild.hpp"
#include "overview/OverviewLightweightBuild.hpp"
#include "overview/OverviewLoadScope.hpp"
#include "overview/OverviewPeakBounds.hpp"
#include "overview/OverviewPrimaryLoad.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewPublishing.hpp"
#include "overview/OverviewRefreshNames.hpp"
#include "overview/OverviewRefreshPlanner.hpp"
#include "overview/OverviewShadowParity.hpp"
#include "overview/OverviewStartupSnapshotCache.hpp"
#include "overview/OverviewUpNextPlan.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

using Reason = OverviewStore::RefreshReason;
using RangeSet = std::set<OverviewTimeRange>;
using EventID = AppLog::EventID;

// What the background half of a run hands back to the main thread.
struct OverviewStore::RunState : OverviewPrimaryLoad::Run {
    double t0 = 0, tTotal = 0, tRead = 0;
    std::optional<OverviewPrimaryLoad::Result> loaded;
    std::exception_ptr error;
    std::uint64_t stopCount = 0;  // the store's stops when the run began
};

namespace {

// Waits on a helper thread: only used when no event-loop sleep is handed in.
void threadSleep(std::uint64_t ns, std::stop_token stop, std::function<void()> done, MainThreadExecutor& main) {
    std::thread([ns, stop = std::move(stop), done = std::move(done), &main]() mutable {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::nanoseconds(ns), [] { return false; });
        main.post(std::move(done));
    }).detach();
}

}  // namespace

// ===== the store's private state

struct OverviewStore::Impl {
    Dependencies deps;
    MainThreadExecutor* mainThread = nullptr;
    PerformanceOptimizationSession* session = nullptr;
    std::unique_ptr<RefreshEngine<RefreshIntent>> refreshEngine;

    ObservationHandle observationTask;
    std::shared_ptr<std::stop_source> delayedDbRefreshTask;
    std::shared_ptr<std::stop_source> startupProjectionTask;
    std::optional<RefreshIntent> delayedDbIntent;
    // Whether this start's projection work is over, and whether the fills
    // ended before it was (their refresh of the stored projection then waits).
    bool startupProjectionDone = false;
    bool storedProjectionOwed = false;

    OverviewRefreshPlanner planner;
    OverviewStartupMetrics startupMetrics;
    std::optional<Reason> currentRefreshReason;
    std::uint64_t nextAggregationSequence = 0;
    bool hasHydratedAggregationSequence = false;
    std::uint64_t stopCount = 0;

    bool optimizedPathDisabled() const {
        return session->disabledReason(PerformanceOptimizationPath::overviewIncremental).has_value();
    }
};

// ===== small pieces

RefreshInvariantError::RefreshInvariantError(Kind kind, OverviewTimeRange range)
    : std::runtime_error(std::string(kind == Kind::missingRange ? "missingRange(" : "nonFiniteRange(") +
                         std::string(rawValue(range)) + ")"),
      kind_(kind),
      range_(range) {}

std::string_view OverviewStore::rawValue(RefreshReason reason) {
    switch (reason) {
        case RefreshReason::initial: return "initial";
        case RefreshReason::dbChange: return "dbChange";
        case RefreshReason::manual: return "manual";
        case RefreshReason::foreground: return "foreground";
    }
    return "initial";
}

std::string OverviewStore::startupCacheKey(const std::string& inputSourceId) {
    return kStartupCacheKeyPrefix + inputSourceId;
}

std::string OverviewStore::currentLoadInputSource() { return OverviewLoadScope::currentInputSource(); }

OverviewSnapshot OverviewStore::loadCanonicalSnapshot(DatabaseManager& db, const std::string& inputSourceId,
                                                      std::int64_t nowMs) {
    return OverviewCanonicalBuild::load(db, inputSourceId, nowMs);
}

OverviewSnapshot OverviewStore::loadLightweightSnapshot(DatabaseManager& db, const std::string& inputSourceId,
                                                        std::int64_t nowMs) {
    return OverviewLightweightBuild::load(db, inputSourceId, nowMs);
}

void OverviewStore::validateRefreshInvariants(const OverviewSnapshot& snapshot) {
    for (const auto range : kAllOverviewTimeRanges) {
        const auto it = snapshot.byRange.find(range);
        if (it == snapshot.byRange.end()) throw RefreshInvariantError(RefreshInvariantError::Kind::missingRange, range);
        const auto& d = it->second;
        for (const double value : {d.accuracy, d.wordAccuracy, d.wpm, d.consistencyScore, d.words, d.correctionRate}) {
            if (!std::isfinite(value)) throw RefreshInvariantError(RefreshInvariantError::Kind::nonFiniteRange, range);
        }
    }
}

// ===== construction

std::shared_ptr<OverviewStore> OverviewStore::create(Dependencies dependencies) {
    return std::shared_ptr<OverviewStore>(new OverviewStore(std::move(dependencies)));
}

OverviewStore::OverviewStore(Dependencies dependencies) : impl_(std::make_unique<Impl>()) {
    auto& deps = impl_->deps;
    deps = std::move(dependencies);
    impl_->mainThread = deps.mainThread ? deps.mainThread : &MainThreadExecutor::current();
    impl_->session = deps.optimizationSession ? deps.optimizationSession : &PerformanceOptimizationSession::shared();
    if (!deps.featureFlagsProvider) deps.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
    if (!deps.currentLayoutID) deps.currentLayoutID = [] { return std::string(); };
    if (!deps.currentStage) deps.currentStage = [] { return std::optional<std::string>(); };
    if (!deps.now) deps.now = [] { return Clock::now(); };
    if (!deps.runInBackground) {
        deps.runInBackground = [](TaskPriority priority, std::function<void()> work) {
            TaskPool::shared().submit(priority, std::move(work));
        };
    }
    if (!deps.sleep) {
        deps.sleep = [main = impl_->mainThread](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
            threadSleep(ns, std::move(stop), std::move(done), *main);
        };
    }
    const auto db = deps.db;
    if (!deps.snapshotLoader) {
        deps.snapshotLoader = [appName = deps.appDisplayName](DatabaseManager& database, std::int64_t nowMs) {
            return OverviewCanonicalBuild::load(database, currentLoadInputSource(), nowMs, appName);
        };
        if (!deps.rangeLoader) {
            // Today's builds, one per change of the database, keep what they read of the older days,
            // and the next launch finds it in the settings.
            auto save = [weak = std::weak_ptr<DatabaseManager>(db)](const std::string& key, const std::string& value) {
                TaskPool::shared().submit(TaskPriority::utility, [weak, key, value] {
                    const auto database = weak.lock();
                    if (!database) return;
                    try {
                        settings_queries::saveSetting(*database, key, value);
                    } catch (...) {
                        // Not kept: the next launch reads the older days again.
                        logCaughtError("overview_store.today_history_save");
                    }
                });
            };
            deps.rangeLoader = [history = std::make_shared<OverviewCanonicalBuild::TodayHistory>(std::move(save)),
                                appName = deps.appDisplayName](DatabaseManager& database, const RangeSet& ranges,
                                                               std::int64_t nowMs) {
                return OverviewCanonicalBuild::loadRanges(database, currentLoadInputSource(), nowMs, ranges,
                                                          history.get(), appName);
            };
        }
    }
    if (!deps.rangeLoader) {
        deps.rangeLoader = [loader = deps.snapshotLoader](DatabaseManager& database, const RangeSet& ranges,
                                                          std::int64_t nowMs) {
            auto byRange = loader(database, nowMs).byRange;
            std::erase_if(byRange, [&](const auto& entry) { return !ranges.contains(entry.first); });
            return byRange;
        };
    }
    if (!deps.lightweightSnapshotLoader) {
        deps.lightweightSnapshotLoader = [](DatabaseManager& database, std::int64_t nowMs) {
            return loadLightweightSnapshot(database, currentLoadInputSource(), nowMs);
        };
    }
    if (!deps.projectionEngine && db) {
        deps.projectionEngine =
            std::make_shared<OverviewProjectionEngine>(OverviewProjectionEngine::Dependencies{db, {}, deps.appDisplayName});
    }
    if (!deps.projectionSnapshotLoader) {
        deps.projectionSnapshotLoader = [engine = deps.projectionEngine](const std::string& inputSourceId) {
            return engine ? engine->loadSnapshot(inputSourceId) : std::nullopt;
        };
    }
    if (!deps.projectionRefreshLoader) {
        deps.projectionRefreshLoader = [engine = deps.projectionEngine](const std::string& inputSourceId,
                                                                        bool forceRebuild, std::int64_t nowMs) {
            if (!engine) throw std::runtime_error("The overview has no database.");
            return forceRebuild ? engine->rebuild(inputSourceId, nowMs) : engine->refresh(inputSourceId, nowMs);
        };
    }
    if (!deps.aggregationEngine) {
        auto canonical = deps.snapshotLoader;
        auto partial = deps.rangeLoader;
        auto now = deps.now;
        deps.aggregationEngine = std::make_shared<OverviewAggregationEngine>(
            std::make_shared<OverviewAggregationPreferencesStore>(),
            [db, canonical, now] {
                if (!db) throw std::runtime_error("The overview has no database.");
                return canonical(*db, overviewEpochMs(now()));
            },
            [db, partial, now](const RangeSet& ranges) {
                if (!db) throw std::runtime_error("The overview has no database.");
                return partial(*db, ranges, overviewEpochMs(now()));
            },
            [now] { return overviewEpochMs(now()); });
    }
    if (!deps.peek) deps.peek = [](DatabaseManager&, const std::string&, const std::optional<std::string>&) {
        return std::vector<PlannedStep>{};
    };
    if (!deps.mastery) deps.mastery = [](const std::string&, MasteryTarget::EntityType, const std::string&) {
        return 50.0;
    };
    if (!deps.readSetting) {
        deps.readSetting = [db](const std::string& key) -> std::optional<std::string> {
            if (!db) return std::nullopt;
            return db->scheduledRead(
                "overview_store.read_setting", [&](Connection& c) { return Setting::fetchValue(c, key); },
                DatabaseQueryIntent::foreground);
        };
    }
    if (!deps.writeSetting) {
        deps.writeSetting = [db](const std::string& key, const std::string& value) {
            if (db) settings_queries::saveSetting(*db, key, value);
        };
    }
    if (!deps.removeSetting) {
        deps.removeSetting = [db](const std::string& key) {
            if (db) settings_queries::removeSetting(*db, key);
        };
    }
    if (!deps.startObservation && db) {
        deps.startObservation = [db](std::function<void(std::int64_t)> onChange) {
            return db->startObservation<std::int64_t>(
                ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                    &overview_store_queries::refreshWatermark),
                std::move(onChange));
        };
    }

    auto configuration = overviewRefreshEngineConfiguration(maxPendingQueueDepth, deps.refreshTurns);
    impl_->refreshEngine = std::make_unique<RefreshEngine<RefreshIntent>>(
        std::move(configuration),
        [this](const RefreshWorkItem<RefreshIntent>& item, std::stop_token, std::function<void()> done) {
            // The engine lives and dies with the store, so `this` is alive here.
            performRefresh(item.request, std::move(done));
        },
        [](int depth) { PerformanceTelemetry::setGauge("overview_refresh.queue_depth", double(depth)); },
        impl_->mainThread);
}

OverviewStore::~OverviewStore() {
    impl_->observationTask.cancel();
    if (impl_->startupProjectionTask) impl_->startupProjectionTask->request_stop();
    if (impl_->delayedDbRefreshTask) impl_->delayedDbRefreshTask->request_stop();
    impl_->refreshEngine->stop();
}

double OverviewStore::absoluteNow() const {
    return std::chrono::duration<double>(impl_->deps.now().time_since_epoch()).count();
}

void OverviewStore::post(std::function<void(OverviewStore&)> work) {
    impl_->mainThread->post([weak = weak_from_this(), work = std::move(work)] {
        if (auto store = weak.lock()) work(*store);
    });
}

void OverviewStore::inBackground(TaskPriority priority, std::function<void()> work) {
    impl_->deps.runInBackground(priority, std::move(work));
}

// ===== lifecycle

void OverviewStore::start() {
    if (isStopped_) {
        isStopped_ = false;
        changed.emit();
    }
    if (hasStarted_) return;
    hasStarted_ = true;
    changed.emit();
    startChangeObservation();
    if (snapshot_) return;  // a restarted store keeps its figures and follows the tab's requests
    impl_->startupMetrics.startClock(impl_->deps.now());
    hydrateFromWarmCache(impl_->deps.currentLayoutID());
}

void OverviewStore::startChangeObservation() {
    if (!impl_->deps.startObservation) return;
    impl_->observationTask = impl_->deps.startObservation([weak = weak_from_this(), main = impl_->mainThread](
                                                              std::int64_t) {
        main->post([weak] {
            if (auto store = weak.lock()) store->requestRefresh(RefreshReason::dbChange);
        });
    });
}

void OverviewStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    hasStarted_ = false;
    ++impl_->stopCount;
    impl_->observationTask.cancel();
    impl_->observationTask = ObservationHandle();
    if (impl_->delayedDbRefreshTask) impl_->delayedDbRefreshTask->request_stop();
    if (impl_->startupProjectionTask) impl_->startupProjectionTask->request_stop();
    impl_->refreshEngine->stop();
    impl_->delayedDbRefreshTask.reset();
    impl_->startupProjectionTask.reset();
    impl_->delayedDbIntent.reset();
    impl_->startupProjectionDone = false;
    impl_->storedProjectionOwed = false;
    impl_->hasHydratedAggregationSequence = false;
    setRefreshing(false);
    impl_->currentRefreshReason.reset();
    changed.emit();
}

const OverviewData& OverviewStore::overviewData(OverviewTimeRange range) const {
    if (snapshot_) {
        const auto it = snapshot_->byRange.find(range);
        if (it != snapshot_->byRange.end()) return it->second;
    }
    return OverviewData::placeholder();
}

void OverviewStore::waitUntilIdle(std::function<void()> resume) {
    impl_->refreshEngine->waitUntilIdle(std::move(resume));
}

void OverviewStore::historyFillsEnded() {
    if (isStopped_) return;
    if (impl_->startupProjectionDone) refreshStoredProjection();
    else impl_->storedProjectionOwed = true;
    if (!impl_->delayedDbRefreshTask) return;
    auto intent = std::exchange(impl_->delayedDbIntent, std::nullopt);
    // Reset first: the cancelled wait's tail then finds itself no longer current.
    std::exchange(impl_->delayedDbRefreshTask, nullptr)->request_stop();
    if (!intent) return;
    const auto decision = impl_->planner.decide(RefreshReason::dbChange, std::nullopt, snapshot_.has_value(),
                                                isInitialInFlight(), impl_->deps.now, minDbRefreshInterval);
    using Kind = OverviewRefreshPlanner::Decision::Kind;
    scheduleDelayedDbRefresh(*intent, decision.kind == Kind::defer ? decision.delaySeconds : 0.0);
}

// ===== requests

void OverviewStore::requestRefresh(RefreshReason reason, std::optional<RangeSet> ranges,
                                   std::function<void()> completion) {
    if (!completion) completion = [] {};
    auto resolved = impl_->planner.admit(reason, ranges, liveRefreshRanges_);
    if (reason == RefreshReason::foreground && snapshot_ && impl_->planner.isClean(resolved)) {
        PerformanceTelemetry::increment("overview_refresh.coalesce.foreground_clean_skip");
        completion();
        return;
    }
    triggerRefresh(reason, std::move(resolved), absoluteNow(), std::move(completion));
}

double OverviewStore::dbRefreshInterval() const {
    const auto& filling = impl_->deps.historyFillsRunning;
    return filling && filling() ? minDbRefreshIntervalDuringFills : minDbRefreshInterval;
}

bool OverviewStore::isInitialInFlight() const {
    if (snapshot_) return false;
    if (impl_->currentRefreshReason == RefreshReason::initial) return true;
    const auto& engine = *impl_->refreshEngine;
    if (engine.inFlightWorkItem() && engine.inFlightWorkItem()->request.reason == RefreshReason::initial) return true;
    const auto& pending = engine.pendingWork();
    return std::any_of(pending.begin(), pending.end(),
                       [](const auto& item) { return item.request.reason == RefreshReason::initial; });
}

void OverviewStore::triggerRefresh(RefreshReason reason, std::optional<RangeSet> ranges, double requestedAt,
                                   std::function<void()> completion) {
    if (isStopped_) {
        completion();
        return;
    }
    const std::string reasonText(rawValue(reason));
    PerformanceTelemetry::increment("overview_refresh.trigger_count", 1, {{"reason", reasonText}});
    using Kind = OverviewRefreshPlanner::Decision::Kind;
    const auto decision =
        impl_->planner.decide(reason, ranges, snapshot_.has_value(), isInitialInFlight(), impl_->deps.now,
                              dbRefreshInterval());
    if (decision.kind == Kind::skip) {
        PerformanceTelemetry::increment(decision.skipCounter);
        completion();
        return;
    }
    const auto intent = impl_->planner.makeIntent(reason, ranges, requestedAt);
    if (decision.kind == Kind::defer) {
        scheduleDelayedDbRefresh(intent, decision.delaySeconds);
        if (decision.skipCounter) PerformanceTelemetry::increment(decision.skipCounter);
        completion();
        return;
    }
    const bool hadInFlight = impl_->refreshEngine->inFlightWorkItem().has_value();
    enqueueRefreshIntent(intent);
    if (hadInFlight) completion();
    else impl_->refreshEngine->waitUntilIdle(std::move(completion));
}

void OverviewStore::enqueueRefreshIntent(const RefreshIntent& intent) {
    auto& engine = *impl_->refreshEngine;
    const auto result = engine.enqueue(engine.makeWorkItem(intent, intent.enqueuedAt));
    switch (result.outcome) {
        case RefreshEnqueueOutcome::appended:
            if (result.hadInFlightWork && result.pendingDepthBefore == 0) {
                PerformanceTelemetry::increment("overview_refresh.coalesce.followup_enqueued");
            }
            break;
        case RefreshEnqueueOutcome::replaced:
            PerformanceTelemetry::increment(result.hadInFlightWork && result.pendingDepthBefore == 1
                                                ? "overview_refresh.coalesce.followup_replaced"
                                                : "overview_refresh.coalesce.queue_replaced");
            break;
        case RefreshEnqueueOutcome::overflowMerged:
            PerformanceTelemetry::increment("overview_refresh.coalesce.queue_overflow_merged");
            break;
    }
}

void OverviewStore::scheduleDelayedDbRefresh(const RefreshIntent& intent, double delaySeconds) {
    if (isStopped_) return;
    auto& waiting = impl_->delayedDbIntent;
    if (impl_->delayedDbRefreshTask) {
        if (waiting) {
            waiting = mergedRefreshIntent(*waiting, intent);
            PerformanceTelemetry::increment("overview_refresh.coalesce.delayed_merged");
        } else {
            waiting = intent;
            PerformanceTelemetry::increment("overview_refresh.coalesce.delayed_requeued");
        }
        return;
    }
    waiting = intent;
    auto task = std::make_shared<std::stop_source>();
    impl_->delayedDbRefreshTask = task;
    const auto ns = static_cast<std::uint64_t>(std::max(delaySeconds, 0.0) * 1e9);
    impl_->deps.sleep(ns, task->get_token(), [weak = weak_from_this(), task] {
        auto store = weak.lock();
        if (!store) return;
        auto& impl = *store->impl_;
        // A cancelled wait runs the same tail: a stopped store only clears.
        const bool current = impl.delayedDbRefreshTask == task;
        if (store->isStopped_) {
            if (current) {
                impl.delayedDbRefreshTask.reset();
                impl.delayedDbIntent.reset();
            }
            return;
        }
        if (!current) return;
        if (auto intent = std::exchange(impl.delayedDbIntent, std::nullopt)) store->enqueueRefreshIntent(*intent);
        impl.delayedDbRefreshTask.reset();
    });
}

// ===== one refresh run

void OverviewStore::performRefresh(const RefreshIntent& intent, std::function<void()> done) {
    if (isStopped_) {
        done();
        return;
    }
    auto run = std::make_shared<RunState>();
    run->flags = impl_->deps.featureFlagsProvider();
    run->nowMs = overviewEpochMs(impl_->deps.now());
    run->t0 = absoluteNow();
    const std::string reasonText(rawValue(intent.reason));
    PerformanceTelemetry::recordSample("overview_refresh.queue_delay_ms", (run->t0 - intent.enqueuedAt) * 1000,
                                       {{"reason", reasonText}});
    setRefreshing(true);
    impl_->currentRefreshReason = intent.reason;
    run->tTotal = absoluteNow();
    run->tRead = absoluteNow();
    run->nextAggregationSequence = impl_->nextAggregationSequence;
    run->hasHydratedAggregationSequence = impl_->hasHydratedAggregationSequence;
    run->stopCount = impl_->stopCount;

    // Store state the load needs is read here, before the load leaves the main thread.
    auto loader = std::make_shared<OverviewPrimaryLoad>();
    loader->deps = impl_->deps;
    loader->session = impl_->session;
    loader->published = snapshot_;
    loader->layout = impl_->deps.currentLayoutID();
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), intent, run, loader, done]() mutable {
        {
            OverviewLoadScope scope(loader->layout, OverviewLoadScope::readIntent(intent.reason),
                                    OverviewLoadScope::readLabel(intent.reason, "primary_snapshot"));
            try {
                run->loaded = loader->load(intent, *run);
                validateRefreshInvariants(run->loaded->snapshot);
            } catch (...) {
                run->loaded.reset();
                run->error = std::current_exception();
            }
        }
        auto store = weak.lock();
        if (!store) {
            done();
            return;
        }
        store->impl_->mainThread->post([weak, intent, run, done = std::move(done)]() mutable {
            auto store = weak.lock();
            if (!store) {
                done();
                return;
            }
            store->finishLoadedRun(intent, run, std::move(done));
        });
    });
}

}  // namespace tarnwick

namespace tarnwick {

void OverviewStore::finishLoadedRun(const RefreshIntent& intent, std::shared_ptr<RunState> run,
                                    std::function<void()> done) {
    auto& impl = *impl_;
    impl.nextAggregationSequence = run->nextAggregationSequence;
    // A stop during the load asks the engine again at the next start.
    if (run->stopCount == impl.stopCount) impl.hasHydratedAggregationSequence = run->hasHydratedAggregationSequence;
    const Reason reason = intent.reason;
    const std::string reasonText(rawValue(reason));
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", reasonText}};

    if (run->error) {
        if (OverviewLoadScope::namesClosedDatabase(run->error)) {
            PerformanceTelemetry::increment("overview_refresh.skipped_db_closed", 1, tags);
            AppLog::info(EventID::overviewStoreOverviewRefreshSkippedReasonStateClosed,
                         {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(reason))});
            scheduleDelayedDbRefresh(intent, minDbRefreshInterval);
        } else {
            const auto text = exceptionText(run->error);
            setLastErrorMessage(text);
            PerformanceTelemetry::increment("overview_refresh.failed", 1, tags);
            PerformanceTelemetry::recordEvent("overview_refresh_failed", {{"reason", reasonText}, {"error", text}});
            AppLog::error(EventID::overviewStoreOverviewRefreshFailedReason,
                          {AppLog::Field::name(AppLog::FieldKey::reason, refreshReasonLogName(reason))}, run->error);
        }
        finishRefreshRun(reason);
        done();
        return;
    }

    auto& loaded = *run->loaded;
    if (loaded.optimizedFailed) {
        // Nothing was refreshed: an empty screen may take what stood in, but
        // the success marks stay, and the intent runs again on the canonical
        // path once the deferral is over.
        if (!snapshot_) {
            setSnapshot(prepareSnapshotForPublish(loaded.snapshot, reason, "refresh_engine", loaded.refreshedRanges));
        }
        scheduleDelayedDbRefresh(intent, minDbRefreshInterval);
        finishRefreshRun(reason);
        done();
        return;
    }

    const double tReadEnd = absoluteNow();
    const double queueDelayMs = (run->t0 - intent.enqueuedAt) * 1000;
    const double readMs = (tReadEnd - run->tRead) * 1000;
    PerformanceTelemetry::recordSample("overview_refresh.snapshot_read_ms", readMs, tags);
    const std::vector<PerformanceTelemetry::Tag> dbTags{{"store", "overview"}, {"reason", reasonText}};
    PerformanceTelemetry::recordSample("db_read.queue_wait_ms", queueDelayMs, dbTags);
    PerformanceTelemetry::recordSample("db_read.execution_ms", readMs, dbTags);
    PerformanceTelemetry::recordSample("db_read.total_ms", queueDelayMs + readMs, dbTags);
    const double tPublish = absoluteNow();

    const bool firstSnapshot = reason == Reason::initial && !snapshot_;
    const bool stale = impl.planner.isSuperseded(intent);
    if (stale && !firstSnapshot) {
        AppLog::info(EventID::overviewStoreOverviewRefreshDiscardedGeneration);
        PerformanceTelemetry::increment("overview_refresh.discarded_token");
        finishRefreshRun(reason);
        done();
        return;
    }
    if (stale) {
        AppLog::info(EventID::overviewStoreOverviewRefreshStalePublishedFirstSnapshotGeneration);
        PerformanceTelemetry::increment("overview_refresh_stale_published_first_snapshot");
    }

    const bool hadPublishedSnapshot = snapshot_.has_value();
    auto published = prepareSnapshotForPublish(loaded.snapshot, reason, "refresh_engine", loaded.refreshedRanges);
    setSnapshot(published);
    lastPublishedRunReadAt_ = std::max(lastPublishedRunReadAt_.value_or(run->tRead), run->tRead);
    impl.planner.noteRefreshed(loaded.refreshedRanges, impl.deps.now());
    setLastErrorMessage(std::nullopt);
    // The first snapshot may be stale: it clears no stale mark.
    if (!firstSnapshot) impl.planner.markFresh(loaded.refreshedRanges);
    saveStartupSnapshotCache(published, impl.deps.currentLayoutID());

    auto afterPlan = [weak = weak_from_this(), intent, run, tPublish, queueDelayMs, readMs, hadPublishedSnapshot,
                      canonical = loaded.snapshot, ranges = refreshRangesLogName(loaded.refreshedRanges),
                      done]() mutable {
        auto store = weak.lock();
        if (!store) {
            done();
            return;
        }
        const std::string reasonText(rawValue(intent.reason));
        const double publishMs = (store->absoluteNow() - tPublish) * 1000;
        PerformanceTelemetry::recordSample("overview_refresh.publish_ms", publishMs, {{"reason", reasonText}});
        store->emitStartupMetricsIfNeeded(intent.reason, hadPublishedSnapshot, readMs);
        store->runShadowParity(
            intent.reason, run->nowMs, canonical, run->flags,
            [weak, intent, run, queueDelayMs, readMs, publishMs, ranges, done] {
                auto store = weak.lock();
                if (!store) {
                    done();
                    return;
                }
                const std::string reasonText(rawValue(intent.reason));
                const double totalMs = (store->absoluteNow() - run->tTotal) * 1000;
                PerformanceTelemetry::recordSample("overview_refresh.total_ms", totalMs, {{"reason", reasonText}});
                PerformanceTelemetry::recordEvent("overview_refresh", {{"reason", reasonText},
                                                                       {"queue_delay_ms", wholeMsText(queueDelayMs)},
                                                                       {"snapshot_read_ms", wholeMsText(readMs)},
                                                                       {"publish_ms", wholeMsText(publishMs)},
                                                                       {"total_ms", wholeMsText(totalMs)}});
                using Key = AppLog::FieldKey;
                const AppLogName reason = refreshReasonLogName(intent.reason);
                AppLog::info(EventID::overviewStoreOverviewRefreshReasonRangesQueueDelayMsSnapshotReadMs,
                             {AppLog::Field::name(Key::reason, reason), AppLog::Field::name(Key::ranges, ranges),
                              AppLog::Field::integer(Key::queueDelayMilliseconds, std::int64_t(queueDelayMs)),
                              AppLog::Field::integer(Key::snapshotReadMilliseconds, std::int64_t(readMs))});
                AppLog::info(EventID::overviewStoreOverviewWpmStatusReasonRefreshedrangesSortedJoinedSeparator,
                             {AppLog::Field::name(Key::reason, reason), AppLog::Field::name(Key::ranges, ranges)});
                if (totalMs > slowRefreshThresholdMs) {
                    AppLog::error(EventID::overviewStoreOverviewRefreshSlowTotalMsReason,
                                  {AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)),
                                   AppLog::Field::name(Key::reason, reason)});
                    PerformanceTelemetry::increment("overview_refresh.slow", 1, {{"reason", reasonText}});
                }
                store->finishRefreshRun(intent.reason);
                done();
            });
    };
    if (planDismissedDate_ && formatDayKey(*planDismissedDate_) == formatDayKey(impl.deps.now())) {
        afterPlan();
    } else {
        refreshUpNextPlan(std::move(afterPlan));
    }
}

void OverviewStore::finishRefreshRun(RefreshReason reason) {
    setRefreshing(false);
    impl_->currentRefreshReason.reset();
    if (reason == RefreshReason::initial) impl_->planner.noteInitialFinished();
}

// ===== publishing

OverviewStore::PublishMerge OverviewStore::mergeForPublish(const std::optional<OverviewSnapshot>& published,
                                                           const OverviewSnapshot& incoming, RefreshReason reason,
                                                           const std::optional<RangeSet>& refreshedRanges) {
    return mergeOverviewForPublish(published, incoming, reason, refreshedRanges);
}

OverviewSnapshot OverviewStore::prepareSnapshotForPublish(const OverviewSnapshot& incoming, RefreshReason reason,
                                                          std::string_view source,
                                                          const std::optional<RangeSet>& refreshedRanges) {
    return prepareOverviewForPublish(snapshot_, incoming, reason, source, refreshedRanges);
}

void OverviewStore::emitStartupMetricsIfNeeded(RefreshReason reason, bool hadPublishedSnapshot, double hydrationMs) {
    impl_->startupMetrics.sendIfFirst(reason, hadPublishedSnapshot, hydrationMs, snapshot_, impl_->deps.now);
}

// ===== the warm snapshot, a settings row of the encrypted database

void OverviewStore::saveStartupSnapshotCache(const OverviewSnapshot& snapshot, const std::string& inputSourceId) {
    inBackground(TaskPriority::utility, [write = impl_->deps.writeSetting, snapshot, inputSourceId,
                                         cachedAtMs = overviewEpochMs(impl_->deps.now())] {
        try {
            write(startupCacheKey(inputSourceId), encodeStartupSnapshotRecord(snapshot, inputSourceId, cachedAtMs));
        } catch (...) {
            AppLog::error(EventID::overviewStoreOverviewStartupCacheEncodeFailed, {}, std::current_exception());
        }
    });
}

void OverviewStore::hydrateFromWarmCache(const std::string& layout) {
    auto task = std::make_shared<std::stop_source>();
    impl_->startupProjectionTask = task;
    const double t0 = absoluteNow();
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), read = impl_->deps.readSetting,
                                               remove = impl_->deps.removeSetting, layout, task, t0,
                                               main = impl_->mainThread] {
        auto cached = loadStartupSnapshotCache(read, remove, layout);
        main->post([weak, cached = std::move(cached), task, t0] {
            auto store = weak.lock();
            if (!store || task->stop_requested()) return;
            if (store->snapshot_) return;  // a refresh published first
            if (cached) {
                store->setSnapshot(store->prepareSnapshotForPublish(*cached, Reason::initial, "warm_cache_hydration",
                                                                    std::nullopt));
                store->impl_->planner.noteRefreshed(std::nullopt, store->impl_->deps.now());
                store->setLastErrorMessage(std::nullopt);
                store->emitStartupMetricsIfNeeded(Reason::initial, false, (store->absoluteNow() - t0) * 1000);
                PerformanceTelemetry::increment("overview_projection.hydration.warm_cache_hit");
            } else {
                PerformanceTelemetry::increment("overview_projection.hydration.warm_cache_miss");
            }
            store->runStartupProjection(store->impl_->deps.featureFlagsProvider());
        });
    });
}

// ===== the start-up projection

void OverviewStore::runStartupProjection(PerformanceFeatureFlagsSnapshot flags) {
    bool available = flags.overviewIncrementalEnabled;
    if (available && impl_->optimizedPathDisabled()) {
        PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                        {{"reason", "initial"}, {"fallback", "session_disabled"}});
        available = false;
    }
    if (!available) {
        requestRefresh(RefreshReason::initial);
        return;
    }
    if (isStopped_) return;
    runStartupAttempt(impl_->deps.currentLayoutID(), startupProjectionInitialRetryDelayNs);
}

void OverviewStore::runStartupAttempt(const std::string& layout, std::uint64_t delayNs) {
    const auto task = impl_->startupProjectionTask;
    if (!task || task->stop_requested()) return;
    startupAttempt(layout, [weak = weak_from_this(), layout, delayNs, task](bool retry) {
        auto store = weak.lock();
        if (!store) return;
        if (!retry) {
            if (!task->stop_requested()) store->startupProjectionSettled();
            return;
        }
        AppLog::info(EventID::overviewStoreOverviewProjectionStartupRetryReasonInitialAttemptDelayMs,
                     {AppLog::Field::name(AppLog::FieldKey::reason, "initial")});
        store->impl_->deps.sleep(delayNs, task->get_token(), [weak, layout, delayNs, task] {
            auto store = weak.lock();
            // A cancelled wait ends the task.
            if (!store || task->stop_requested() || store->isStopped_) return;
            store->runStartupAttempt(layout, std::min(delayNs * 2, startupProjectionMaxRetryDelayNs));
        });
    });
}

bool OverviewStore::publishStartup(const OverviewSnapshot& loaded, std::string_view source,
                                   const std::string& cacheLayout, double hydrationMs, double readStartedAt) {
    if (lastPublishedRunReadAt_ && *lastPublishedRunReadAt_ >= readStartedAt) return false;
    const bool hadPublishedSnapshot = snapshot_.has_value();
    auto published = prepareSnapshotForPublish(loaded, Reason::initial, source, std::nullopt);
    setSnapshot(published);
    impl_->planner.noteRefreshed(std::nullopt, impl_->deps.now());
    if (source == "projection_refresh") {
        AppLog::info(EventID::overviewStoreOverviewWpmStatusSourceProjectionRefresh,
                     {AppLog::Field::name(AppLog::FieldKey::source, "projection_refresh")});
    }
    setLastErrorMessage(std::nullopt);
    saveStartupSnapshotCache(published, cacheLayout);
    emitStartupMetricsIfNeeded(Reason::initial, hadPublishedSnapshot, hydrationMs);
    return true;
}

void OverviewStore::startupAttempt(const std::string& layout, std::function<void(bool retry)> then) {
    const double t0 = absoluteNow();
    const auto startedAtMs = overviewEpochMs(impl_->deps.now());
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), loader = impl_->deps.projectionSnapshotLoader,
                                               layout, t0, startedAtMs, then, main = impl_->mainThread] {
        std::optional<OverviewSnapshot> stored;
        std::exception_ptr error;
        try {
            OverviewLoadScope scope(layout, DatabaseQueryIntent::foreground);
            stored = loader(layout);
            if (stored) validateRefreshInvariants(*stored);
        } catch (...) {
            error = std::current_exception();
        }
        main->post([weak, stored = std::move(stored), error, layout, t0, startedAtMs, then] {
            auto store = weak.lock();
            if (!store) return;
            const double t1 = store->absoluteNow();
            if (error) {
                if (OverviewLoadScope::namesClosedDatabase(error)) {
                    PerformanceTelemetry::increment("overview_projection.startup_retry", 1, {{"phase", "hydrate"}});
                    PerformanceTelemetry::recordEvent(
                        "overview_projection_startup_retry",
                        {{"phase", "hydrate"}, {"reason", "initial"}, {"error", exceptionText(error)}});
                    AppLog::info(EventID::overviewStoreOverviewProjectionStartupRetryPhaseHydrateReasonInitialStateClosed,
                                 {AppLog::Field::name(AppLog::FieldKey::phase, "hydrate"),
                                  AppLog::Field::name(AppLog::FieldKey::reason, "initial")});
                    then(true);
                    return;
                }
                PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                                {{"reason", "initial"}, {"fallback", "projection_snapshot_corrupt"}});
                PerformanceTelemetry::recordEvent("overview_projection_hydration_failed",
                                                  {{"reason", "initial"}, {"error", exceptionText(error)}});
                AppLog::error(EventID::overviewStoreOverviewProjectionHydrationFailed, {}, error);
                store->publishStartupLightweightSnapshot(startedAtMs, "projection_snapshot_corrupt",
                                                         [weak, layout, startedAtMs, then] {
                                                             if (auto s = weak.lock()) {
                                                                 s->refreshStartupProjection(layout, startedAtMs, true,
                                                                                             then);
                                                             }
                                                         });
                return;
            }
            if (!stored) {
                PerformanceTelemetry::increment("overview_projection.hydration.miss");
                PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                                {{"reason", "initial"}, {"fallback", "projection_snapshot_missing"}});
                store->publishStartupLightweightSnapshot(startedAtMs, "projection_snapshot_missing",
                                                         [weak, layout, startedAtMs, then] {
                                                             if (auto s = weak.lock()) {
                                                                 s->refreshStartupProjection(layout, startedAtMs, true,
                                                                                             then);
                                                             }
                                                         });
                return;
            }
            store->publishStartup(*stored, "projection_hydration", layout, (t1 - t0) * 1000, t0);
            PerformanceTelemetry::increment("overview_projection.hydration.hit");
            store->refreshStartupProjection(layout, startedAtMs, false, then);
        });
    });
}

void OverviewStore::refreshStartupProjection(const std::string& layout, std::int64_t startedAtMs, bool forceRebuild,
                                             std::function<void(bool retry)> then) {
    if (isStopped_) {
        then(false);
        return;
    }
    const double t0 = absoluteNow();
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), loader = impl_->deps.projectionRefreshLoader,
                                               layout, startedAtMs, forceRebuild, t0, then, main = impl_->mainThread] {
        std::optional<OverviewProjectionRefreshResult> result;
        std::exception_ptr error;
        try {
            OverviewLoadScope scope(layout, DatabaseQueryIntent::foreground);
            result = loader(layout, forceRebuild, startedAtMs);
            validateRefreshInvariants(result->snapshot);
        } catch (...) {
            result.reset();
            error = std::current_exception();
        }
        main->post([weak, result = std::move(result), error, layout, startedAtMs, forceRebuild, t0, then] {
            auto store = weak.lock();
            if (!store) return;
            if (error) {
                if (OverviewLoadScope::namesClosedDatabase(error)) {
                    PerformanceTelemetry::increment("overview_projection.startup_retry", 1, {{"phase", "refresh"}});
                    PerformanceTelemetry::recordEvent(
                        "overview_projection_startup_retry",
                        {{"phase", "refresh"}, {"reason", "initial"}, {"error", exceptionText(error)}});
                    AppLog::info(EventID::overviewStoreOverviewProjectionStartupRetryPhaseRefreshReasonInitialStateClosed,
                                 {AppLog::Field::name(AppLog::FieldKey::phase, "refresh"),
                                  AppLog::Field::name(AppLog::FieldKey::reason, "initial")});
                    then(true);
                    return;
                }
                const std::string fallback = forceRebuild ? "projection_rebuild_error" : "projection_refresh_error";
                PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                                {{"reason", "initial"}, {"fallback", fallback}});
                PerformanceTelemetry::recordEvent(
                    "overview_projection_refresh_failed",
                    {{"reason", "initial"}, {"fallback", fallback}, {"error", exceptionText(error)}});
                AppLog::error(EventID::overviewStoreOverviewProjectionRefreshFailedFallback, {}, error);
                if (!store->snapshot_) {
                    store->publishStartupLightweightSnapshot(startedAtMs, fallback, [then] { then(false); });
                } else {
                    then(false);
                }
                return;
            }
            const double d = (store->absoluteNow() - t0) * 1000;
            PerformanceTelemetry::recordSample(
                "overview_projection_refresh_ms", d,
                {{"mode", OverviewProjectionRefreshResult::rawValue(result->mode)}, {"reason", "initial"}});
            if (!store->isStopped_) store->publishStartup(result->snapshot, "projection_refresh", layout, d, t0);
            then(false);
        });
    });
}

void OverviewStore::startupProjectionSettled() {
    impl_->startupProjectionDone = true;
    if (std::exchange(impl_->storedProjectionOwed, false)) refreshStoredProjection();
}

void OverviewStore::refreshStoredProjection() {
    const auto layout = impl_->deps.currentLayoutID();
    // Without an input source the engine rebuilds every day: that is left to a launch.
    if (isStopped_ || layout.empty()) return;
    // Where nothing rewrote a day since the start-up's refresh, the engine
    // finds its stored snapshot current and reads no history.
    inBackground(TaskPriority::utility, [loader = impl_->deps.projectionRefreshLoader, layout,
                                         nowMs = overviewEpochMs(impl_->deps.now())] {
        try {
            OverviewLoadScope scope(layout, DatabaseQueryIntent::background);
            loader(layout, false, nowMs);
        } catch (...) {
            // Left as it was: the next launch refreshes it.
            if (DatabaseManager::isQuitStop(std::current_exception())) DatabaseManager::logBackgroundJobStopped();
            else logCaughtError("overview_store.stored_projection_refresh");
        }
    });
}

void OverviewStore::publishStartupLightweightSnapshot(std::int64_t startedAtMs, const std::string& source,
                                                      std::function<void()> then) {
    if (isStopped_ || snapshot_) {
        then();
        return;
    }
    const double t0 = absoluteNow();
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), deps = impl_->deps,
                                               layout = impl_->deps.currentLayoutID(), startedAtMs, source, t0, then,
                                               main = impl_->mainThread] {
        std::optional<OverviewSnapshot> light;
        std::exception_ptr error;
        try {
            OverviewLoadScope scope(layout, DatabaseQueryIntent::foreground,
                                    OverviewLoadScope::readLabel(Reason::initial, "lightweight_fallback"));
            if (!deps.db) throw std::runtime_error("The overview has no database.");
            light = deps.lightweightSnapshotLoader(*deps.db, startedAtMs);
            validateRefreshInvariants(*light);
        } catch (...) {
            light.reset();
            error = std::current_exception();
        }
        main->post([weak, light = std::move(light), error, source, t0, then] {
            auto store = weak.lock();
            if (!store) return;
            if (error) {
                const auto text = exceptionText(error);
                store->setLastErrorMessage(text);
                PerformanceTelemetry::increment("overview_refresh.failed", 1, {{"reason", "initial"}});
                PerformanceTelemetry::recordEvent("overview_refresh_failed", {{"reason", "initial"}, {"error", text}});
                AppLog::error(EventID::overviewStoreOverviewStartupLightweightFallbackFailedReasonInitialSource,
                              {AppLog::Field::name(AppLog::FieldKey::reason, "initial"),
                               AppLog::Field::name(AppLog::FieldKey::source, publishSourceLogName(source))},
                              error);
            } else if (!store->isStopped_) {
                const double d = (store->absoluteNow() - t0) * 1000;
                if (!store->publishStartup(*light, "lightweight_fallback", store->impl_->deps.currentLayoutID(), d,
                                           t0)) {
                    then();
                    return;
                }
                PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                                {{"reason", "initial"}, {"fallback", "lightweight_snapshot"}});
                PerformanceTelemetry::recordSample("overview_lightweight_snapshot_ms", d,
                                                   {{"reason", "initial"}, {"source", source}});
                AppLog::info(EventID::overviewStoreOverviewLightweightSnapshotPublishedSourceReadMs,
                             {AppLog::Field::name(AppLog::FieldKey::source, publishSourceLogName(source)),
                              AppLog::Field::integer(AppLog::FieldKey::readMilliseconds, std::int64_t(d))});
            }
            then();
        });
    });
}

// ===== shadow parity

std::optional<std::string> OverviewStore::parityDifference(const OverviewData& canonical,
                                                           const OverviewData& optimized) {
    return overviewParityDifference(canonical, optimized);
}

std::optional<std::string> OverviewStore::parityDifference(const OverviewSnapshot& canonical,
                                                           const OverviewSnapshot& optimized) {
    return overviewParityDifference(canonical, optimized);
}

void OverviewStore::runShadowParity(RefreshReason reason, std::int64_t nowMs, const OverviewSnapshot& canonical,
                                    PerformanceFeatureFlagsSnapshot flags, std::function<void()> done) {
    if (!flags.overviewIncrementalEnabled || !flags.overviewShadowModeEnabled) {
        done();
        return;
    }
    if (impl_->optimizedPathDisabled()) {
        PerformanceTelemetry::increment("overview_optimized.shadow_skipped_session_disabled", 1,
                                        {{"reason", std::string(rawValue(reason))}});
        done();
        return;
    }
    inBackground(TaskPriority::utility, [loader = impl_->deps.projectionRefreshLoader, session = impl_->session,
                                         layout = impl_->deps.currentLayoutID(), reason, nowMs, canonical, done,
                                         main = impl_->mainThread] {
        try {
            OverviewLoadScope scope(layout, OverviewLoadScope::readIntent(reason),
                                    OverviewLoadScope::readLabel(reason, "shadow_parity"));
            compareOverviewShadowParity(loader, *session, layout, reason, nowMs, canonical);
        } catch (...) {
            recordOverviewParityFault(*session, reason, exceptionText(std::current_exception()));
        }
        main->post(done);
    });
}

// ===== Up Next

void OverviewStore::refreshUpNextPlan(std::function<void()> completion) {
    if (!completion) completion = [] {};
    const auto layout = impl_->deps.currentLayoutID();
    const auto stage = impl_->deps.currentStage();
    inBackground(TaskPriority::utility, [weak = weak_from_this(), db = impl_->deps.db, peek = impl_->deps.peek,
                                         mastery = impl_->deps.mastery, layout, stage, completion,
                                         main = impl_->mainThread] {
        auto plan = readOverviewUpNextPlan(db.get(), peek, mastery, layout, stage);
        main->post([weak, items = std::move(plan.items), complete = plan.sessionComplete, completion] {
            if (auto store = weak.lock()) {
                store->setPlanItems(items);
                store->setUpNextEmptyState(complete ? UpNextEmptyState::sessionComplete : UpNextEmptyState::coldStart);
                store->setFocusCelebrationMessage(std::nullopt);
            }
            completion();
        });
    });
}

// ===== observable properties

const std::optional<OverviewStore::Clock::time_point>& OverviewStore::lastRefreshAt() const {
    return impl_->planner.lastRefreshAt();
}

const std::set<OverviewTimeRange>& OverviewStore::dirtyRangesNeedingRefresh() const {
    return impl_->planner.dirtyRanges();
}

void OverviewStore::setSnapshot(std::optional<OverviewSnapshot> snapshot) {
    if (snapshot) boundPeaksBySpeeds(*snapshot);
    snapshot_ = std::move(snapshot);
    changed.emit();
}

void OverviewStore::setRefreshing(bool refreshing) {
    if (isRefreshing_ == refreshing) return;
    isRefreshing_ = refreshing;
    changed.emit();
}

void OverviewStore::setLastErrorMessage(std::optional<std::string> message) {
    if (lastErrorMessage_ == message) return;
    lastErrorMessage_ = std::move(message);
    changed.emit();
}

void OverviewStore::setUpNextEmptyState(UpNextEmptyState state) {
    if (upNextEmptyState_ == state) return;
    upNextEmptyState_ = state;
    changed.emit();
}

void OverviewStore::setFocusCelebrationMessage(std::optional<std::string> message) {
    if (focusCelebrationMessage_ == message) return;
    focusCelebrationMessage_ = std::move(message);
    changed.emit();
}

void OverviewStore::setLiveRefreshRanges(std::set<OverviewTimeRange> ranges) {
    if (liveRefreshRanges_ == ranges) return;
    liveRefreshRanges_ = std::move(ranges);
    changed.emit();
}

void OverviewStore::setPlanItems(std::optional<std::vector<PlanItem>> items) {
    planItems_ = std::move(items);
    changed.emit();
}

void OverviewStore::setPlanDismissedDate(std::optional<Clock::time_point> date) {
    if (planDismissedDate_ == date) return;
    planDismissedDate_ = date;
    changed.emit();
}

bool OverviewStore::hasActivePlanItems() const {
    if (planDismissedDate_ && formatDayKey(*planDismissedDate_) == formatDayKey(impl_->deps.now())) return false;
    return planItems_ && !planItems_->empty();
}

bool OverviewStore::isUpNextVisible() const {
    if (planDismissedDate_ && formatDayKey(*planDismissedDate_) == formatDayKey(impl_->deps.now())) return false;
    return planItems_.has_value();
}

std::vector<DrillDiagnosis> OverviewStore::planDiagnoses() const {
    std::vector<DrillDiagnosis> diagnoses;
    if (!planItems_) return diagnoses;
    for (const auto& item : *planItems_) diagnoses.push_back(item.diagnosis);
    return diagnoses;
}

}  // namespace tarnwick
