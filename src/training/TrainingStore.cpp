#include "training/TrainingStore.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabRefreshLogName.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/TrainingStoreQueries.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

namespace {

AppLogName confidenceName(const ConfidenceLevel& confidence) {
    switch (confidence.kind) {
        case ConfidenceLevel::Kind::none:
            return "none";
        case ConfidenceLevel::Kind::low:
            return "low";
        case ConfidenceLevel::Kind::high:
            return "high";
    }
    return "none";
}

}  // namespace

std::shared_ptr<TrainingStore> TrainingStore::create(Dependencies dependencies) {
    return std::shared_ptr<TrainingStore>(new TrainingStore(std::move(dependencies)));
}

TrainingStore::TrainingStore(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()) {
    if (!dependencies_.snapshotLoader) {
        dependencies_.snapshotLoader = [](DatabaseManager*, const LoadContext& context, std::stop_token) {
            Snapshot empty;
            empty.layoutID = context.layoutID;
            return empty;
        };
    }
    if (!dependencies_.readChangeFingerprint) {
        dependencies_.readChangeFingerprint = [](DatabaseManager* db) -> std::optional<std::int64_t> {
            if (!db) return std::nullopt;
            // On the load's lane: a first load's must not wait behind the scans.
            return db->scheduledRead("training.change_fingerprint", &training_store_queries::changeFingerprint);
        };
    }
    if (!dependencies_.currentLayoutID) dependencies_.currentLayoutID = [] { return std::string(); };
    if (!dependencies_.currentStage) dependencies_.currentStage = [] { return std::optional<std::string>(); };
    if (!dependencies_.todayKey) dependencies_.todayKey = [] { return formatDayKey(std::chrono::system_clock::now()); };
    if (!dependencies_.runInBackground) {
        dependencies_.runInBackground = [](std::function<void()> job) {
            TaskPool::shared().submit(TaskPriority::userInitiated, std::move(job));
        };
    }
    if (!dependencies_.sleep) {
        dependencies_.sleep = [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
            postAfterDelay(ns, std::move(stop), std::move(done), mainThread_);
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return MonotonicClock::nowSeconds(); };
}

TrainingStore::~TrainingStore() {
    observationTask_.cancel();
    if (deferredDbRefresh_) deferredDbRefresh_->request_stop();
    if (refreshEngine_) refreshEngine_->stop();
}

RefreshWorkItem<TrainingStore::RefreshReason> TrainingStore::merge(const RefreshWorkItem<RefreshReason>& pending,
                                                                   const RefreshWorkItem<RefreshReason>& incoming) {
    return mergeRankedRefresh(pending, incoming, [](const RefreshReason& reason) { return reason.kind; });
}

RefreshEngine<TrainingStore::RefreshReason>& TrainingStore::engine() {
    if (!refreshEngine_) {
        const auto reasonOf = [](const RefreshReason& r) { return r.kind; };
        refreshEngine_ = makeTabRefreshEngine(weak_from_this(), &TrainingStore::merge, reasonOf,
                                              dependencies_.refreshTurns, &TrainingStore::runRefresh, &mainThread_);
    }
    return *refreshEngine_;
}

DatabaseManager* TrainingStore::database() {
    if (!db_ && dependencies_.database) db_ = dependencies_.database();
    return db_;
}

bool TrainingStore::start() {
    if (isStopped_) {
        isStopped_ = false;
        changed.emit();
    }
    if (hasStarted_) return false;
    hasStarted_ = true;
    if (auto* db = database()) {
        auto spec = ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                        &training_store_queries::changeFingerprint);
        observationTask_ = db->startObservation<std::int64_t>(
            std::move(spec), [weak = weak_from_this(), &main = mainThread_](std::int64_t fingerprint) {
                main.post([weak, fingerprint] {
                    if (auto store = weak.lock()) store->databaseChanged(fingerprint);
                });
            });
    }
    if (!snapshot_ && dependencies_.readStartupCache) {
        // Shown only while no snapshot has arrived: the GUI never waits for it.
        startupCacheReading_ = true;
        dependencies_.runInBackground([&main = mainThread_, weak = weak_from_this(), read = dependencies_.readStartupCache,
                                       db = database(), layout = dependencies_.currentLayoutID()] {
            std::optional<Snapshot> cached;
            try {
                cached = read(db, layout);
            } catch (...) {
                logCaughtError("training_store.read_startup_cache");
                cached.reset();  // no cache: the first refresh fills the tab
            }
            main.post([weak, cached = std::move(cached)]() mutable {
                auto store = weak.lock();
                if (!store) return;
                if (cached) store->hydrate(std::move(*cached));
                store->startupCacheRead();
            });
        });
    }
    changed.emit();
    requestRefresh(RefreshReasonKind::initial);
    return true;
}

void TrainingStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    hasStarted_ = false;
    observationTask_.cancel();
    observationTask_ = ObservationHandle();
    fastLoadAfterCacheMiss_ = nullptr;
    if (deferredDbRefresh_) {
        deferredDbRefresh_->request_stop();
        deferredDbRefresh_.reset();
    }
    engine().stop();
    isRefreshing_ = false;
    changed.emit();
}

void TrainingStore::hydrate(Snapshot snapshot) {
    if (snapshot_ || isStopped_) return;
    if (snapshot.layoutID != dependencies_.currentLayoutID()) return;
    snapshot_ = std::move(snapshot);
    PerformanceTelemetry::increment("training_refresh.startup_cache_hit", 1, {});
    changed.emit();
    warmMistypeEvidence(*snapshot_);
}

void TrainingStore::startupCacheRead() {
    startupCacheReading_ = false;
    const auto loadFast = std::exchange(fastLoadAfterCacheMiss_, nullptr);
    if (loadFast && !snapshot_ && !isStopped_) loadFast();
}

void TrainingStore::warmMistypeEvidence(const Snapshot& cached) {
    if (!dependencies_.loadMistypePairs || cached.targets.empty()) return;
    dependencies_.runInBackground([&main = mainThread_, weak = weak_from_this(), load = dependencies_.loadMistypePairs,
                                   db = database(), targets = cached.targets, layout = cached.layoutID,
                                   loadedAt = cached.loadedAtMs] {
        std::map<std::string, std::vector<TrainingFocusMistypePair>> pairs;
        try {
            pairs = load(db, targets, layout);
        } catch (const CancellationError&) {
            return;
        } catch (...) {
            AppLog::error(AppLog::EventID::trainingStoreTrainingWarmEvidenceFailedLayout, {}, std::current_exception());
            return;
        }
        main.post([weak, pairs = std::move(pairs), layout, loadedAt]() mutable {
            auto store = weak.lock();
            // A refresh that replaced the cached lists meanwhile brought its own evidence.
            if (!store || store->isStopped_ || !store->snapshot_ || store->snapshot_->layoutID != layout ||
                store->snapshot_->loadedAtMs != loadedAt)
                return;
            // Shown, not written back: the stored entry keeps its own age.
            store->snapshot_->mistypePairsByTargetId = std::move(pairs);
            if (store->snapshot_->isColdStart()) store->snapshot_->applyColdStart();
            store->changed.emit();
        });
    });
}

void TrainingStore::setShowDrillNudge(bool show) {
    if (showDrillNudge_ == show) return;
    showDrillNudge_ = show;
    changed.emit();
}

void TrainingStore::requestRefresh(RefreshReason reason) {
    if (isStopped_) return;
    if (snapshot_ && snapshot_->layoutID != dependencies_.currentLayoutID()) {
        snapshot_.reset();
        changed.emit();
    }
    const double now = dependencies_.now();
    const auto since = snapshot_ && lastRefreshAt_ ? std::optional(now - *lastRefreshAt_) : std::nullopt;
    switch (reason.kind) {
        case RefreshReasonKind::dbChange: {
            const auto& filling = dependencies_.historyFillsRunning;
            const double interval = filling && filling() ? minDbRefreshIntervalDuringFills : minDbRefreshInterval;
            if (since && *since < interval) {
                // Refreshed at the window's end, so the last write of a burst
                // (a drill's save) still reaches the tab.
                deferDbRefresh(interval - *since);
                return;
            }
            break;
        }
        case RefreshReasonKind::foreground:
            if (since && *since < minForegroundRefreshInterval) return;
            break;
        case RefreshReasonKind::initial:
        case RefreshReasonKind::manual:
        case RefreshReasonKind::masteryRecompute:
        case RefreshReasonKind::targetGraduated: break;
    }
    enqueue(reason);
}

void TrainingStore::enqueue(const RefreshReason& reason) {
    auto& queue = engine();
    queue.enqueue(queue.makeWorkItem(reason, dependencies_.now()));
}

void TrainingStore::deferDbRefresh(double delaySeconds) {
    if (deferredDbRefresh_) return;  // one deferred refresh covers every change until it runs
    auto stop = std::make_shared<std::stop_source>();
    deferredDbRefresh_ = stop;
    const auto ns = static_cast<std::uint64_t>(std::max(delaySeconds, 0.0) * 1e9);
    dependencies_.sleep(ns, stop->get_token(), [weak = weak_from_this(), stop] {
        auto store = weak.lock();
        if (!store || stop->stop_requested() || store->deferredDbRefresh_ != stop) return;
        store->deferredDbRefresh_.reset();
        if (store->isStopped_) return;
        store->enqueue(reason(RefreshReasonKind::dbChange));
    });
}

void TrainingStore::setRefreshing(bool refreshing) {
    if (isRefreshing_ == refreshing) return;
    isRefreshing_ = refreshing;
    changed.emit();
}

void TrainingStore::loadFastSnapshot(DatabaseManager* db, const LoadContext& context, std::stop_token stop,
                                     const std::string& reasonName, AppLogName reasonLogName, double t0) {
    dependencies_.runInBackground([&main = mainThread_, weak = weak_from_this(),
                                   loader = dependencies_.fastSnapshotLoader, db, context, stop, reasonName,
                                   reasonLogName, t0] {
        std::optional<Snapshot> fast;
        std::exception_ptr error;
        try {
            if (stop.stop_requested()) throw CancellationError();
            fast = loader(db, context, stop);
        } catch (...) {
            error = std::current_exception();
        }
        main.post([weak, fast = std::move(fast), error, stop, reasonName, reasonLogName, t0]() mutable {
            auto store = weak.lock();
            if (!store) return;
            if (error) {
                if (!isCancellation(error)) {
                    AppLog::error(AppLog::EventID::trainingStoreTrainingRefreshFastSnapshotFailedReason,
                                  {AppLog::Field::name(AppLog::FieldKey::reason, reasonLogName)}, error);
                }
                return;
            }
            if (stop.stop_requested() || store->isStopped_ || store->snapshot_ || !fast) return;
            const auto targets = static_cast<std::int64_t>(fast->targets.size());
            store->apply(std::move(*fast), false);
            const double totalMs = (store->dependencies_.now() - t0) * 1000;
            PerformanceTelemetry::recordSample("training_refresh.fast_snapshot_ms", totalMs,
                                               {{"reason", reasonName}});
            AppLog::info(AppLog::EventID::trainingStoreTrainingRefreshFastSnapshotReasonTotalMsTargets,
                         {AppLog::Field::name(AppLog::FieldKey::reason, reasonLogName),
                          AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds, std::int64_t(totalMs)),
                          AppLog::Field::integer(AppLog::FieldKey::targets, targets)});
        });
    });
}

void TrainingStore::runRefresh(const RefreshWorkItem<RefreshReason>& item, std::stop_token stop,
                               std::function<void()> done) {
    if (isStopped_) {
        done();
        return;
    }
    setRefreshing(true);
    if (lastErrorMessage_) {
        lastErrorMessage_.reset();
        changed.emit();
    }
    const LoadContext context{dependencies_.currentLayoutID(), dependencies_.currentStage(), dependencies_.todayKey(),
                              dependencies_.lastDrillNudgeDate ? dependencies_.lastDrillNudgeDate() : std::nullopt};
    const double t0 = dependencies_.now();
    const auto reasonName = std::string(rawValue(item.request.kind));
    const AppLogName reasonLogName = appLogName(item.request.kind);
    auto* db = database();

    if (!snapshot_ && dependencies_.fastSnapshotLoader) {
        auto loadFast = [this, db, context, stop, reasonName, reasonLogName, t0] {
            loadFastSnapshot(db, context, stop, reasonName, reasonLogName, t0);
        };
        // The fast snapshot is for a start with nothing cached: it waits for
        // the cache's read, and a cached snapshot leaves it out.
        if (startupCacheReading_) {
            fastLoadAfterCacheMiss_ = std::move(loadFast);
        } else {
            loadFast();
        }
    }

    dependencies_.runInBackground([&main = mainThread_, weak = weak_from_this(), loader = dependencies_.snapshotLoader,
                                   readFingerprint = dependencies_.readChangeFingerprint, db, context, stop, reasonName,
                                   reasonLogName, t0, initial = item.request.kind == RefreshReasonKind::initial,
                                   done = std::move(done)]() mutable {
        std::optional<Snapshot> full;
        std::optional<std::int64_t> fingerprint;
        std::exception_ptr error;
        // The first load (a launch whose kept result no longer holds) decides
        // what the tab shows first: its reads go beside each other on the
        // foreground lane, not one by one behind the utility lane's scans.
        ScopedDatabaseQueryIntent intent(initial ? DatabaseQueryIntent::foreground : DatabaseQueryIntent::background);
        try {
            if (stop.stop_requested()) throw CancellationError();
            // Read before the load: what it loads is at least this new.
            try {
                fingerprint = readFingerprint(db);
            } catch (const std::exception& error) {
                logCaughtError("training_store.change_fingerprint", error);
                fingerprint.reset();  // unknown: the next change refreshes
            }
            full = loader(db, context, stop);
        } catch (...) {
            error = std::current_exception();
        }
        main.post([weak, full = std::move(full), fingerprint, error, stop, reasonName, reasonLogName, t0, context,
                   done = std::move(done)]() mutable {
            auto store = weak.lock();
            // A stopped queue's refresh leaves the state alone: the stop reset
            // it, and a later start's refresh may be running by now.
            if (!store || stop.stop_requested() || store->isStopped_) {
                done();
                return;
            }
            const std::vector<PerformanceTelemetry::Tag> tags{{"reason", reasonName}};
            if (error) {
                if (!isCancellation(error)) {
                    store->lastErrorMessage_ = exceptionText(error);
                    PerformanceTelemetry::increment("training_refresh.failed", 1, tags);
                    AppLog::error(AppLog::EventID::trainingStoreTrainingRefreshFailedReason,
                                  {AppLog::Field::name(AppLog::FieldKey::reason, reasonLogName)}, error);
                }
            } else {
                store->loadedFingerprint_ = fingerprint;
                const auto drills = static_cast<std::int64_t>(full->diagnoses.size());
                const AppLogName confidence = confidenceName(full->confidence);
                store->apply(std::move(*full), true, context.todayKey);
                const double totalMs = (store->dependencies_.now() - t0) * 1000;
                PerformanceTelemetry::recordSample("training_refresh.total_ms", totalMs, tags);
                using Key = AppLog::FieldKey;
                AppLog::info(
                    AppLog::EventID::trainingStoreTrainingRefreshReasonTotalMsDrillsConfidence,
                    {AppLog::Field::name(Key::reason, reasonLogName),
                     AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)),
                     AppLog::Field::integer(Key::drills, drills), AppLog::Field::name(Key::confidence, confidence)});
                if (totalMs >= slowRefreshThresholdMs) {
                    AppLog::error(AppLog::EventID::trainingStoreTrainingRefreshSlowTotalMsReason,
                                  {AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)),
                                   AppLog::Field::name(Key::reason, reasonLogName)});
                    PerformanceTelemetry::increment("training_refresh.slow", 1, tags);
                }
            }
            store->isRefreshing_ = false;
            store->changed.emit();
            done();
        });
    });
}

void TrainingStore::databaseChanged(std::int64_t fingerprint) {
    if (isStopped_) return;
    if (!engine().isIdle()) {
        // Judged once the refreshes queued or running have read.
        const bool waiting = heldFingerprint_.has_value();
        heldFingerprint_ = fingerprint;
        if (!waiting) {
            engine().waitUntilIdle([weak = weak_from_this()] {
                auto store = weak.lock();
                if (!store) return;
                if (const auto held = std::exchange(store->heldFingerprint_, std::nullopt))
                    store->databaseChanged(*held);
            });
        }
        return;
    }
    if (loadedFingerprint_ == fingerprint) return;
    requestRefresh(RefreshReasonKind::dbChange);
}

void TrainingStore::apply(Snapshot snapshot, bool markRefreshed, const std::string& nudgeDayKey) {
    if (snapshot.shouldShowDrillNudge) {
        showDrillNudge_ = true;
        // Remembered only once shown: a discarded load leaves the day's nudge to come.
        if (!nudgeDayKey.empty() && dependencies_.setLastDrillNudgeDate) dependencies_.setLastDrillNudgeDate(nudgeDayKey);
    }
    if (markRefreshed) lastRefreshAt_ = dependencies_.now();
    snapshot_ = std::move(snapshot);
    if (dependencies_.didApply) dependencies_.didApply(*snapshot_);
    changed.emit();
}

}  // namespace tarnwick
