#include "overview/OverviewStore.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/ChangeToken.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/DatabaseReadLabel.hpp"
#include "models/db/Connection.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewAggregationEngine.hpp"
#include "overview/OverviewCanonicalBuild.hpp"
#include "overview/OverviewLightweightBuild.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/UnicodeText.hpp"
#include "training/CurriculumPreview.hpp"
#include "words/WordReplayLifecycleService.hpp"

namespace tarnwick {

using Reason = OverviewStore::RefreshReason;
using RangeSet = std::set<OverviewTimeRange>;
using EventID = AppLog::EventID;

// ===== value types of the refresh path

struct OverviewStore::RefreshIntent {
    std::uint64_t generation = 0;
    Reason reason = Reason::initial;
    std::optional<RangeSet> ranges;  // none: all four
    double enqueuedAt = 0;           // absolute seconds
};

struct OverviewStore::LoadedPrimarySnapshot {
    OverviewSnapshot snapshot;
    std::optional<RangeSet> refreshedRanges;  // none: all
    // The optimized path failed and a fallback stood in: nothing was refreshed.
    bool optimizedFailed = false;
};

// What the background half of a run hands back to the main thread.
struct OverviewStore::RunState {
    PerformanceFeatureFlagsSnapshot flags;
    std::int64_t nowMs = 0;
    double t0 = 0, tTotal = 0, tRead = 0;
    std::optional<LoadedPrimarySnapshot> loaded;
    std::exception_ptr error;
    std::uint64_t nextAggregationSequence = 0;
    bool hasHydratedAggregationSequence = false;
    std::uint64_t stopCount = 0;  // the store's stops when the run began
};

namespace {

constexpr std::array<Reason, 4> kReasonsByPriority{Reason::dbChange, Reason::initial, Reason::manual,
                                                   Reason::foreground};

int priority(Reason reason) {
    for (std::size_t i = 0; i < kReasonsByPriority.size(); ++i) {
        if (kReasonsByPriority[i] == reason) return static_cast<int>(i);
    }
    return 0;
}

// The pending reason wins a tie.
Reason higherPriorityReason(Reason pending, Reason incoming) {
    return priority(incoming) > priority(pending) ? incoming : pending;
}

// A `dbChange` refreshes today only; no range or all four ranges read as none (all).
std::optional<RangeSet> normalizedRanges(Reason reason, const std::optional<RangeSet>& ranges) {
    if (reason == Reason::dbChange) return RangeSet{OverviewTimeRange::today};
    if (!ranges || ranges->empty() || ranges->size() == kAllOverviewTimeRanges.size()) return std::nullopt;
    return ranges;
}

std::optional<RangeSet> mergedRanges(const std::optional<RangeSet>& a, const std::optional<RangeSet>& b) {
    if (!a || !b) return std::nullopt;
    RangeSet joined = *a;
    joined.insert(b->begin(), b->end());
    if (joined.size() == kAllOverviewTimeRanges.size()) return std::nullopt;
    return joined;
}

RangeSet orAll(const std::optional<RangeSet>& ranges) {
    return ranges ? *ranges : RangeSet(kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end());
}

std::string joinedRanges(const std::vector<OverviewTimeRange>& ranges) {
    std::string text;
    for (const auto range : ranges) {
        if (!text.empty()) text += ',';
        text += rawValue(range);
    }
    return text;
}

// The ranges as event lines print them, points between; all four when none are named.
AppLogName rangesName(const std::optional<RangeSet>& ranges) {
    const auto name = [](OverviewTimeRange range) -> AppLogName {
        switch (range) {
            case OverviewTimeRange::today:
                return "today";
            case OverviewTimeRange::week:
                return "week";
            case OverviewTimeRange::month:
                return "month";
            case OverviewTimeRange::allTime:
                return "all_time";
        }
        return "today";
    };
    const RangeSet all = orAll(ranges);
    if (all.empty()) return "none";
    std::optional<AppLogName> joined;
    for (const auto range : all) joined = joined ? joined->then(name(range)) : name(range);
    return *joined;
}

std::int64_t toMs(OverviewStore::Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::string wholeMs(double ms) {
    if (!std::isfinite(ms)) return "0";
    return std::to_string(static_cast<std::int64_t>(ms));
}

bool namesClosedDatabase(const std::exception_ptr& error) {
    return DatabaseManager::parseUnavailableState(error) == DatabaseManager::LifecycleState::closed;
}

thread_local std::string tlLoadInputSource;

// Binds the input source, the read intent and the read label of the loaders
// run on this thread.
class LoadScope {
public:
    LoadScope(const std::string& inputSource, DatabaseQueryIntent intent,
              std::optional<AppLogName> label = std::nullopt)
        : previous_(std::exchange(tlLoadInputSource, inputSource)), intent_(intent), label_(label) {}
    ~LoadScope() { tlLoadInputSource = std::move(previous_); }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    std::string previous_;
    ScopedDatabaseQueryIntent intent_;
    ScopedDatabaseReadLabel label_;
};

// The refresh reason as a log name.
AppLogName reasonName(Reason reason) {
    switch (reason) {
        case Reason::initial:
            return "initial";
        case Reason::dbChange:
            return "db_change";
        case Reason::manual:
            return "manual";
        case Reason::foreground:
            return "foreground";
    }
    return "initial";
}

// Where a published snapshot or a startup fallback came from, as a log name.
AppLogName sourceName(std::string_view source) {
    return appLogNameAmong(source,
                           {"refresh_engine", "warm_cache_hydration", "projection_hydration", "projection_refresh",
                            "lightweight_fallback", "projection_snapshot_corrupt", "projection_snapshot_missing",
                            "projection_rebuild_error", "projection_refresh_error"},
                           "other");
}

AppLogName readLabel(Reason reason, AppLogName what) {
    return AppLogName("overview").then(reasonName(reason)).then(what);
}

DatabaseQueryIntent runIntent(Reason reason) {
    return reason == Reason::dbChange ? DatabaseQueryIntent::background : DatabaseQueryIntent::foreground;
}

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

    std::uint64_t nextGeneration = 0;
    std::map<OverviewTimeRange, std::uint64_t> latestRequestedGenerationByRange;
    std::optional<Reason> currentRefreshReason;
    bool initialRefreshRequested = false;
    std::uint64_t nextAggregationSequence = 0;
    bool hasHydratedAggregationSequence = false;
    std::optional<double> startupFirstValueAnchor;
    bool startupMetricsEmitted = false;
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

std::string OverviewStore::currentLoadInputSource() { return tlLoadInputSource; }

OverviewSnapshot OverviewStore::loadCanonicalSnapshot(DatabaseManager& db, const std::string& inputSourceId,
                                                      std::int64_t nowMs) {
    return OverviewCanonicalBuild::load(db, inputSourceId, nowMs);
}

OverviewSnapshot OverviewStore::loadLightweightSnapshot(DatabaseManager& db, const std::string& inputSourceId,
                                                        std::int64_t nowMs) {
    return OverviewLightweightBuild::load(db, inputSourceId, nowMs);
}

std::int64_t OverviewStore::readRefreshWatermark(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM typing_bursts",
                                "SELECT COALESCE(MAX(rowid), 0) FROM word_events",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_sessions",
                                "SELECT COALESCE(MAX(rowid), 0) FROM curriculum_steps",
                                "SELECT COALESCE(MAX(completed_at_ms), 0) FROM curriculum_steps"});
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
        deps.snapshotLoader = [](DatabaseManager& database, std::int64_t nowMs) {
            return OverviewCanonicalBuild::load(database, currentLoadInputSource(), nowMs);
        };
        if (!deps.rangeLoader) {
            // Today's builds, one per change of the database, keep what they read of the older days,
            // and the next launch finds it in the settings.
            auto save = [weak = std::weak_ptr<DatabaseManager>(db)](const std::string& key, const std::string& value) {
                TaskPool::shared().submit(TaskPriority::utility, [weak, key, value] {
                    const auto database = weak.lock();
                    if (!database) return;
                    try {
                        database->saveSetting(key, value);
                    } catch (...) {
                        // Not kept: the next launch reads the older days again.
                    }
                });
            };
            deps.rangeLoader = [history = std::make_shared<OverviewCanonicalBuild::TodayHistory>(std::move(save))](
                                   DatabaseManager& database, const RangeSet& ranges, std::int64_t nowMs) {
                return OverviewCanonicalBuild::loadRanges(database, currentLoadInputSource(), nowMs, ranges,
                                                          history.get());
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
            std::make_shared<OverviewProjectionEngine>(OverviewProjectionEngine::Dependencies{db, {}, {}});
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
                return canonical(*db, toMs(now()));
            },
            [db, partial, now](const RangeSet& ranges) {
                if (!db) throw std::runtime_error("The overview has no database.");
                return partial(*db, ranges, toMs(now()));
            },
            [now] { return toMs(now()); });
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
            if (db) db->saveSetting(key, value);
        };
    }
    if (!deps.removeSetting) {
        deps.removeSetting = [db](const std::string& key) {
            if (!db) return;
            db->withCountedPool([&](DatabasePool& pool) {
                pool.write([&](Connection& c) { c.run("DELETE FROM settings WHERE key = ?", key); });
            });
        };
    }
    if (!deps.startObservation && db) {
        deps.startObservation = [db](std::function<void(std::int64_t)> onChange) {
            return db->startObservation<std::int64_t>(
                ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                    &OverviewStore::readRefreshWatermark),
                std::move(onChange));
        };
    }

    RefreshEngineConfiguration<RefreshIntent> configuration;
    configuration.maxPendingDepth = maxPendingQueueDepth;
    configuration.turns = deps.refreshTurns;
    configuration.takesTurn = [](const RefreshWorkItem<RefreshIntent>& item) {
        return item.request.reason == Reason::dbChange;
    };
    configuration.shouldCoalesce = [](const RefreshWorkItem<RefreshIntent>& pending,
                                      const RefreshWorkItem<RefreshIntent>& incoming) {
        const auto& a = pending.request;
        const auto& b = incoming.request;
        if (a.reason == Reason::dbChange || b.reason == Reason::dbChange) return true;
        if (!a.ranges || !b.ranges) return true;
        return std::any_of(a.ranges->begin(), a.ranges->end(), [&](auto r) { return b.ranges->contains(r); });
    };
    configuration.mergeWorkItems = [](const RefreshWorkItem<RefreshIntent>& pending,
                                      const RefreshWorkItem<RefreshIntent>& incoming) {
        RefreshWorkItem<RefreshIntent> merged;
        merged.generation = incoming.generation;
        merged.request.generation = incoming.request.generation;
        merged.request.reason = higherPriorityReason(pending.request.reason, incoming.request.reason);
        merged.request.ranges =
            normalizedRanges(merged.request.reason, mergedRanges(pending.request.ranges, incoming.request.ranges));
        merged.request.enqueuedAt = std::min(pending.request.enqueuedAt, incoming.request.enqueuedAt);
        merged.enqueuedAt = merged.request.enqueuedAt;
        return merged;
    };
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
    if (!impl_->startupFirstValueAnchor) impl_->startupFirstValueAnchor = absoluteNow();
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

// ===== requests

void OverviewStore::requestRefresh(RefreshReason reason, std::optional<RangeSet> ranges,
                                   std::function<void()> completion) {
    if (!completion) completion = [] {};
    if (reason == RefreshReason::initial) impl_->initialRefreshRequested = true;
    std::optional<RangeSet> resolved;
    if (ranges) {
        resolved = normalizedRanges(reason, ranges);
    } else if (reason == RefreshReason::dbChange) {
        resolved = RangeSet{OverviewTimeRange::today};
    } else if (reason == RefreshReason::foreground) {
        resolved = normalizedRanges(reason, liveRefreshRanges_);
    }
    if (reason == RefreshReason::dbChange) {
        RangeSet dirty(kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end());
        for (const auto range : orAll(resolved)) dirty.erase(range);
        dirty.insert(dirtyRangesNeedingRefresh_.begin(), dirtyRangesNeedingRefresh_.end());
        dirtyRangesNeedingRefresh_ = std::move(dirty);
    }
    if (reason == RefreshReason::foreground && snapshot_) {
        const auto asked = orAll(resolved);
        const bool clean = !asked.empty() && std::none_of(asked.begin(), asked.end(), [&](auto r) {
            return dirtyRangesNeedingRefresh_.contains(r);
        });
        if (clean) {
            PerformanceTelemetry::increment("overview_refresh.coalesce.foreground_clean_skip");
            completion();
            return;
        }
    }
    triggerRefresh(reason, std::move(resolved), absoluteNow(), std::move(completion));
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
    const bool initialInFlight = isInitialInFlight();
    const auto sinceRefresh = [&]() -> double {
        if (!lastRefreshAt_) return std::numeric_limits<double>::infinity();
        return std::chrono::duration<double>(impl_->deps.now() - *lastRefreshAt_).count();
    };
    // Seconds since the least recently refreshed of `asked` was refreshed.
    const auto sinceRefreshOf = [&](const RangeSet& asked) -> double {
        double since = 0;
        for (const auto range : asked) {
            const auto it = lastRefreshAtByRange_.find(range);
            if (it == lastRefreshAtByRange_.end()) return std::numeric_limits<double>::infinity();
            since = std::max(since, std::chrono::duration<double>(impl_->deps.now() - it->second).count());
        }
        return asked.empty() ? sinceRefresh() : since;
    };
    switch (reason) {
        case RefreshReason::dbChange: {
            const auto intent = makeRefreshIntent(reason, ranges, requestedAt);
            if (initialInFlight) {
                scheduleDelayedDbRefresh(intent, minDbRefreshInterval);
                PerformanceTelemetry::increment("overview_refresh.coalesce.dbchange_deferred_initial_inflight");
                completion();
                return;
            }
            const double elapsed = sinceRefresh();
            if (elapsed < minDbRefreshInterval) {
                scheduleDelayedDbRefresh(intent, minDbRefreshInterval - elapsed);
                completion();
                return;
            }
            const bool hadInFlight = impl_->refreshEngine->inFlightWorkItem().has_value();
            enqueueRefreshIntent(intent);
            if (hadInFlight) completion();
            else impl_->refreshEngine->waitUntilIdle(std::move(completion));
            return;
        }
        case RefreshReason::foreground:
            if (!snapshot_ && (impl_->initialRefreshRequested || initialInFlight)) {
                PerformanceTelemetry::increment("overview_refresh.coalesce.foreground_skipped_initial_inflight");
                completion();
                return;
            }
            if (sinceRefreshOf(orAll(ranges)) < minForegroundRefreshInterval) {
                PerformanceTelemetry::increment("overview_refresh.coalesce.foreground_skipped_recent");
                completion();
                return;
            }
            break;
        case RefreshReason::initial:
        case RefreshReason::manual: break;
    }
    const auto intent = makeRefreshIntent(reason, ranges, requestedAt);
    const bool hadInFlight = impl_->refreshEngine->inFlightWorkItem().has_value();
    enqueueRefreshIntent(intent);
    if (hadInFlight) completion();
    else impl_->refreshEngine->waitUntilIdle(std::move(completion));
}

void OverviewStore::noteRefreshed(const std::optional<RangeSet>& ranges) {
    for (const auto range : orAll(ranges)) lastRefreshAtByRange_[range] = *lastRefreshAt_;
}

OverviewStore::RefreshIntent OverviewStore::makeRefreshIntent(RefreshReason reason, std::optional<RangeSet> ranges,
                                                             double enqueuedAt) {
    const auto normalized = normalizedRanges(reason, ranges);
    const std::uint64_t generation = ++impl_->nextGeneration;  // unsigned: wraps
    for (const auto range : orAll(normalized)) impl_->latestRequestedGenerationByRange[range] = generation;
    return RefreshIntent{generation, reason, normalized, enqueuedAt};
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
            RefreshIntent merged;
            merged.generation = intent.generation;
            merged.reason = higherPriorityReason(waiting->reason, intent.reason);
            merged.ranges = normalizedRanges(merged.reason, mergedRanges(waiting->ranges, intent.ranges));
            merged.enqueuedAt = std::min(waiting->enqueuedAt, intent.enqueuedAt);
            waiting = merged;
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

// ===== the primary snapshot of a run, loaded off the main thread

// Everything a load reads of the store, copied on the main thread before it
// starts; the load itself runs on a worker and touches no store state.
struct OverviewStore::PrimaryLoad {
    Dependencies deps;
    PerformanceOptimizationSession* session = nullptr;
    std::optional<OverviewSnapshot> published;
    std::string layout;

    LoadedPrimarySnapshot load(const RefreshIntent& intent, RunState& run) {
        const auto& flags = run.flags;
        if (flags.overviewIncrementalEnabled) {
            if (shouldUseOptimizedPrimary(flags, intent.reason)) return loadOptimized(intent, run);
            if (flags.overviewShadowModeEnabled) {
                PerformanceTelemetry::increment("overview_optimized.shadow_canonical_primary_count", 1,
                                                {{"reason", rawValue(intent.reason)}});
            }
        }
        return LoadedPrimarySnapshot{loadCanonical(intent, run.nowMs), intent.ranges, false};
    }

    bool shouldUseOptimizedPrimary(const PerformanceFeatureFlagsSnapshot& flags, Reason reason) const {
        if (!flags.overviewIncrementalEnabled || flags.overviewShadowModeEnabled) return false;
        if (session->disabledReason(PerformanceOptimizationPath::overviewIncremental)) {
            PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                            {{"reason", rawValue(reason)}, {"fallback", "session_disabled"}});
            return false;
        }
        return true;
    }

    DatabaseManager& database() const {
        if (!deps.db) throw std::runtime_error("The overview has no database.");
        return *deps.db;
    }

    OverviewSnapshot loadCanonical(const RefreshIntent& intent, std::int64_t nowMs) {
        const std::string reason(rawValue(intent.reason));
        if (!intent.ranges || intent.ranges->empty()) return deps.snapshotLoader(database(), nowMs);
        if (!published) {
            PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                            {{"reason", reason}, {"fallback", "partial_without_snapshot"}});
            return deps.snapshotLoader(database(), nowMs);
        }
        try {
            const auto loaded = deps.rangeLoader(database(), *intent.ranges, nowMs);
            auto byRange = published->byRange;
            for (const auto range : *intent.ranges) {
                const auto fresh = loaded.find(range);
                if (fresh == loaded.end()) {
                    throw RefreshInvariantError(RefreshInvariantError::Kind::missingRange, range);
                }
                const auto base = byRange.find(range);
                byRange[range] = base == byRange.end() ? fresh->second : mergeOverviewData(base->second, fresh->second);
            }
            OverviewSnapshot merged{std::move(byRange), toMs(deps.now())};
            validateRefreshInvariants(merged);
            PerformanceTelemetry::increment("overview_refresh.partial_apply_count", 1, {{"reason", reason}});
            return merged;
        } catch (...) {
            PerformanceTelemetry::increment("overview_refresh.fallback", 1,
                                            {{"reason", reason}, {"fallback", "partial_to_full"}});
            AppLog::error(EventID::overviewStoreOverviewRefreshPartialFailedReasonRangesJoinedSeparator,
                          {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason)),
                           AppLog::Field::name(AppLog::FieldKey::ranges, rangesName(intent.ranges))},
                          std::current_exception());
            return deps.snapshotLoader(database(), nowMs);
        }
    }

    LoadedPrimarySnapshot loadOptimized(const RefreshIntent& intent, RunState& run) {
        const std::string reason(rawValue(intent.reason));
        try {
            LoadedPrimarySnapshot result;
            if (intent.reason == Reason::dbChange) {
                if (published) {
                    AppLog::info(EventID::overviewStoreOverviewPrimaryPathReasonPathAggregation,
                                 {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))});
                    result = {applyAggregationPath(intent, run), intent.ranges, false};
                } else {
                    AppLog::info(EventID::overviewStoreOverviewPrimaryPathReasonPathLightweightBootstrap,
                                 {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))});
                    result = loadFallback(intent, run.nowMs, "dbchange_without_snapshot",
                                          "missingSnapshotForDbChange");
                }
            } else {
                AppLog::info(intent.reason == Reason::initial
                                 ? EventID::overviewStoreOverviewPrimaryPathReasonPathProjection2
                                 : EventID::overviewStoreOverviewPrimaryPathReasonPathProjection,
                             {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))});
                const auto t0 = std::chrono::steady_clock::now();
                const auto refreshed = deps.projectionRefreshLoader(layout, false, run.nowMs);
                validateRefreshInvariants(refreshed.snapshot);
                const std::string mode(OverviewProjectionRefreshResult::rawValue(refreshed.mode));
                PerformanceTelemetry::recordSample(
                    "overview_projection_refresh_ms",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                    {{"mode", mode}, {"reason", reason}});
                PerformanceTelemetry::increment("overview_projection.primary_apply_count", 1,
                                                {{"mode", mode}, {"reason", reason}});
                result = {refreshed.snapshot, std::nullopt, false};
            }
            PerformanceTelemetry::increment("overview_optimized.primary_apply_count", 1, {{"reason", reason}});
            return result;
        } catch (...) {
            const auto error = std::current_exception();
            if (namesClosedDatabase(error)) throw;
            // A failing optimized path is off for the rest of the run; what
            // stands in for it is no refresh (the run says so and goes again).
            session->disable(PerformanceOptimizationPath::overviewIncremental, "optimized_error");
            auto result = loadFallback(intent, run.nowMs, "optimized_error", exceptionText(error));
            result.optimizedFailed = true;
            return result;
        }
    }

    // The published snapshot, else the stored projection, else the lightweight build.
    LoadedPrimarySnapshot loadFallback(const RefreshIntent& intent, std::int64_t nowMs, const std::string& fallback,
                                       const std::string& errorText) {
        const std::string reason(rawValue(intent.reason));
        const auto count = [&](const char* name) {
            PerformanceTelemetry::increment("overview_refresh.fallback", 1, {{"reason", reason}, {"fallback", name}});
        };
        count(fallback.c_str());
        PerformanceTelemetry::recordEvent("overview_optimized_primary_failed",
                                          {{"reason", reason}, {"fallback", fallback}, {"error", errorText}});
        AppLog::error(EventID::overviewStoreOverviewOptimizedPrimaryFailedReasonFallback,
                      {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))},
                      std::make_exception_ptr(std::runtime_error(errorText)));
        if (published) {
            count("existing_snapshot");
            return {*published, RangeSet{}, false};
        }
        try {
            if (auto stored = deps.projectionSnapshotLoader(layout)) {
                validateRefreshInvariants(*stored);
                count("projection_snapshot");
                return {*stored, std::nullopt, false};
            }
        } catch (...) {
            count("projection_snapshot_unavailable");
            AppLog::error(EventID::overviewStoreOverviewProjectionSnapshotFallbackFailedReason,
                          {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))},
                          std::current_exception());
        }
        const auto t0 = std::chrono::steady_clock::now();
        auto light = deps.lightweightSnapshotLoader(database(), nowMs);
        validateRefreshInvariants(light);
        count("lightweight_snapshot");
        const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        PerformanceTelemetry::recordSample("overview_lightweight_snapshot_ms", readMs, {{"reason", reason}});
        AppLog::info(EventID::overviewStoreOverviewLightweightSnapshotLoadedReasonReadMs,
                     {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason)),
                      AppLog::Field::integer(AppLog::FieldKey::readMilliseconds, std::int64_t(readMs))});
        return {std::move(light), std::nullopt, false};
    }

    // One numbered event per database change; a sequence the engine refuses
    // is resynchronised once and the event applied again.
    OverviewSnapshot applyAggregationPath(const RefreshIntent& intent, RunState& run) {
        auto& engine = *deps.aggregationEngine;
        const std::string reason(rawValue(intent.reason));
        if (!run.hasHydratedAggregationSequence) {
            run.nextAggregationSequence = engine.hydratedStateMetrics().lastAppliedSequence;
            run.hasHydratedAggregationSequence = true;
        }
        if (published) {
            const auto metrics = engine.hydratedStateMetrics();
            if (!metrics.hasState) {
                try {
                    const auto seeded = engine.seed(*published, "store_publish:" + reason, metrics.lastAppliedSequence);
                    run.nextAggregationSequence = std::max(run.nextAggregationSequence, seeded.lastAppliedSequence);
                    run.hasHydratedAggregationSequence = true;
                } catch (...) {
                    PerformanceTelemetry::increment("overview_agg.seed_snapshot_failed", 1, {{"reason", reason}});
                    AppLog::error(EventID::overviewStoreOverviewAggSeedSnapshotFailedReason,
                                  {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))},
                                  std::current_exception());
                }
            }
        }
        const auto event = [&](std::uint64_t sequence) {
            OverviewAggregationEvent e;
            e.sequence = sequence;
            e.changedRanges = orAll(intent.ranges);
            e.reason = reason;
            return e;
        };
        try {
            const auto sequence = run.nextAggregationSequence + 1;
            auto snapshot = engine.apply(event(sequence));
            run.nextAggregationSequence = sequence;
            return snapshot;
        } catch (const OverviewAggregationError& error) {
            if (error.kind() != OverviewAggregationError::Kind::outOfOrderEvent) throw;
            PerformanceTelemetry::increment("overview_agg.sequence_resync", 1, {{"reason", reason}});
            PerformanceTelemetry::recordEvent("overview_agg_sequence_resync",
                                              {{"reason", reason},
                                               {"expected", std::to_string(error.expected())},
                                               {"received", std::to_string(error.received())}});
            AppLog::info(EventID::overviewStoreOverviewAggSequenceResyncReasonExpectedReceived,
                         {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(intent.reason))});
            run.nextAggregationSequence = error.expected() == 0 ? 0 : error.expected() - 1;
            run.hasHydratedAggregationSequence = true;
            const auto retry = run.nextAggregationSequence + 1;
            auto snapshot = engine.apply(event(retry));
            run.nextAggregationSequence = retry;
            return snapshot;
        }
    }
};

// ===== one refresh run

void OverviewStore::performRefresh(const RefreshIntent& intent, std::function<void()> done) {
    if (isStopped_) {
        done();
        return;
    }
    auto run = std::make_shared<RunState>();
    run->flags = impl_->deps.featureFlagsProvider();
    run->nowMs = toMs(impl_->deps.now());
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
    auto loader = std::make_shared<PrimaryLoad>();
    loader->deps = impl_->deps;
    loader->session = impl_->session;
    loader->published = snapshot_;
    loader->layout = impl_->deps.currentLayoutID();
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), intent, run, loader, done]() mutable {
        {
            LoadScope scope(loader->layout, runIntent(intent.reason), readLabel(intent.reason, "primary_snapshot"));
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
        if (namesClosedDatabase(run->error)) {
            PerformanceTelemetry::increment("overview_refresh.skipped_db_closed", 1, tags);
            AppLog::info(EventID::overviewStoreOverviewRefreshSkippedReasonStateClosed,
                         {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(reason))});
            scheduleDelayedDbRefresh(intent, minDbRefreshInterval);
        } else {
            const auto text = exceptionText(run->error);
            setLastErrorMessage(text);
            PerformanceTelemetry::increment("overview_refresh.failed", 1, tags);
            PerformanceTelemetry::recordEvent("overview_refresh_failed", {{"reason", reasonText}, {"error", text}});
            AppLog::error(EventID::overviewStoreOverviewRefreshFailedReason,
                          {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(reason))}, run->error);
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
    const bool stale = std::any_of(kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end(), [&](auto range) {
        if (intent.ranges && !intent.ranges->contains(range)) return false;
        const auto it = impl.latestRequestedGenerationByRange.find(range);
        return it != impl.latestRequestedGenerationByRange.end() && it->second > intent.generation;
    });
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
    lastRefreshAt_ = impl.deps.now();
    noteRefreshed(loaded.refreshedRanges);
    setLastErrorMessage(std::nullopt);
    if (firstSnapshot) {
        // The first snapshot may be stale: it clears no stale mark.
    } else if (!loaded.refreshedRanges) {
        dirtyRangesNeedingRefresh_.clear();
    } else {
        for (const auto range : *loaded.refreshedRanges) dirtyRangesNeedingRefresh_.erase(range);
    }
    saveStartupSnapshotCache(published, impl.deps.currentLayoutID());

    auto afterPlan = [weak = weak_from_this(), intent, run, tPublish, queueDelayMs, readMs, hadPublishedSnapshot,
                      canonical = loaded.snapshot, ranges = rangesName(loaded.refreshedRanges), done]() mutable {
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
                                                                       {"queue_delay_ms", wholeMs(queueDelayMs)},
                                                                       {"snapshot_read_ms", wholeMs(readMs)},
                                                                       {"publish_ms", wholeMs(publishMs)},
                                                                       {"total_ms", wholeMs(totalMs)}});
                using Key = AppLog::FieldKey;
                const AppLogName reason = reasonName(intent.reason);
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
    if (reason == RefreshReason::initial) impl_->initialRefreshRequested = false;
}

// ===== publishing

OverviewStore::PublishMerge OverviewStore::mergeForPublish(const std::optional<OverviewSnapshot>& published,
                                                           const OverviewSnapshot& incoming, RefreshReason reason,
                                                           const std::optional<RangeSet>& refreshedRanges) {
    PublishMerge result{incoming, {}, {}};
    if (!published) return result;
    auto& merged = result.snapshot.byRange;
    for (const auto range : kAllOverviewTimeRanges) {
        const auto old = published->byRange.find(range);
        if (old == published->byRange.end()) continue;
        if (refreshedRanges && !refreshedRanges->contains(range)) {
            merged[range] = old->second;
            result.preserved.push_back(range);
            continue;
        }
        const auto fresh = incoming.byRange.find(range);
        if (fresh == incoming.byRange.end() || reason == RefreshReason::manual) continue;
        const bool lost = (old->second.hasWpmData && !fresh->second.hasWpmData) ||
                          (old->second.flowWpm && !fresh->second.flowWpm);
        if (lost && fresh->second.words > 0) {
            auto& kept = merged[range];
            kept.wpm = old->second.wpm;
            kept.flowWpm = old->second.flowWpm;
            kept.wpmComparison = old->second.wpmComparison;
            kept.hasWpmData = true;
            result.guarded.push_back(range);
        }
    }
    return result;
}

OverviewSnapshot OverviewStore::prepareSnapshotForPublish(const OverviewSnapshot& incoming, RefreshReason reason,
                                                          std::string_view source,
                                                          const std::optional<RangeSet>& refreshedRanges) {
    auto merge = mergeForPublish(snapshot_, incoming, reason, refreshedRanges);
    const std::string reasonText(rawValue(reason));
    if (!merge.guarded.empty()) {
        const auto ranges = joinedRanges(merge.guarded);
        PerformanceTelemetry::increment("overview_wpm_regression_prevented", 1,
                                        {{"reason", reasonText}, {"source", source}, {"ranges", ranges}});
        AppLog::info(EventID::overviewStoreOverviewWpmRegressionPreventedReasonSourceRanges,
                     {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(reason)),
                      AppLog::Field::name(AppLog::FieldKey::source, sourceName(source)),
                      AppLog::Field::name(AppLog::FieldKey::ranges,
                                          rangesName(RangeSet(merge.guarded.begin(), merge.guarded.end())))});
    }
    if (!merge.preserved.empty()) {
        const auto ranges = joinedRanges(merge.preserved);
        PerformanceTelemetry::increment("overview_out_of_scope_preserved", 1,
                                        {{"reason", reasonText}, {"source", source}, {"ranges", ranges}});
    }
    return std::move(merge.snapshot);
}

void OverviewStore::emitStartupMetricsIfNeeded(RefreshReason reason, bool hadPublishedSnapshot, double hydrationMs) {
    auto& impl = *impl_;
    if (hadPublishedSnapshot || impl.startupMetricsEmitted || !impl.startupFirstValueAnchor) return;
    const double firstValueMs = (absoluteNow() - *impl.startupFirstValueAnchor) * 1000;
    const auto nowMs = toMs(impl.deps.now());
    double ageMs = snapshot_ ? double(nowMs - snapshot_->updatedAtMs) : 0.0;
    if (!(ageMs >= 0)) ageMs = 0;
    PerformanceTelemetry::recordSample("overview_startup.first_value_ms", firstValueMs);
    PerformanceTelemetry::recordSample("overview_startup.hydration_ms", hydrationMs);
    PerformanceTelemetry::recordSample("overview_startup.snapshot_age_ms", ageMs);
    PerformanceTelemetry::recordEvent("overview_startup", {{"reason", std::string(rawValue(reason))},
                                                           {"first_value_ms", wholeMs(firstValueMs)},
                                                           {"hydration_ms", wholeMs(hydrationMs)},
                                                           {"snapshot_age_ms", wholeMs(ageMs)}});
    impl.startupMetricsEmitted = true;
    impl.startupFirstValueAnchor.reset();
}

// ===== the warm snapshot, a settings row of the encrypted database

void OverviewStore::saveStartupSnapshotCache(const OverviewSnapshot& snapshot, const std::string& inputSourceId) {
    inBackground(TaskPriority::utility, [write = impl_->deps.writeSetting, snapshot, inputSourceId,
                                         cachedAtMs = toMs(impl_->deps.now())] {
        try {
            auto [json, checksum] = OverviewSnapshotCodec::encode(snapshot);
            nlohmann::json record{{"inputSourceId", inputSourceId},
                                  {"snapshotJSON", std::move(json)},
                                  {"checksum", std::move(checksum)},
                                  {"snapshotVersion", kStartupCacheSnapshotVersion},
                                  {"cachedAtMs", cachedAtMs}};
            write(startupCacheKey(inputSourceId), record.dump());
        } catch (...) {
            AppLog::error(EventID::overviewStoreOverviewStartupCacheEncodeFailed, {}, std::current_exception());
        }
    });
}

namespace {

// The warm snapshot of `inputSourceId`, or none. An unreadable record is
// removed and counted; one of another input source is removed quietly.
std::optional<OverviewSnapshot> loadStartupSnapshotCache(const OverviewStore::Dependencies& deps,
                                                         const std::string& inputSourceId) {
    const auto key = OverviewStore::startupCacheKey(inputSourceId);
    std::optional<std::string> text;
    try {
        text = deps.readSetting(key);
    } catch (...) {
        return std::nullopt;  // a database that cannot answer yet is a miss
    }
    if (!text) return std::nullopt;
    const auto remove = [&] {
        try {
            deps.removeSetting(key);
        } catch (...) {
            // The next start meets the record again and tries once more.
        }
    };
    try {
        const auto record = nlohmann::json::parse(*text);
        const auto id = record.at("inputSourceId").get<std::string>();
        const auto json = record.at("snapshotJSON").get<std::string>();
        const auto checksum = record.at("checksum").get<std::string>();
        const auto version = record.at("snapshotVersion").get<std::int64_t>();
        (void)record.at("cachedAtMs").get<std::int64_t>();
        if (id != inputSourceId) {
            remove();
            return std::nullopt;
        }
        if (version != OverviewStore::kStartupCacheSnapshotVersion) {
            throw std::runtime_error("Unsupported overview startup snapshot version " + std::to_string(version) + ".");
        }
        return OverviewSnapshotCodec::decode(json, OverviewStore::kStartupCacheSnapshotVersion, checksum);
    } catch (...) {
        remove();
        PerformanceTelemetry::increment("overview_projection.hydration.warm_cache_corrupt");
        AppLog::error(EventID::overviewStoreOverviewStartupCacheDecodeFailed, {}, std::current_exception());
        return std::nullopt;
    }
}

}  // namespace

void OverviewStore::hydrateFromWarmCache(const std::string& layout) {
    auto task = std::make_shared<std::stop_source>();
    impl_->startupProjectionTask = task;
    const double t0 = absoluteNow();
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), deps = impl_->deps, layout, task, t0,
                                               main = impl_->mainThread] {
        auto cached = loadStartupSnapshotCache(deps, layout);
        main->post([weak, cached = std::move(cached), task, t0] {
            auto store = weak.lock();
            if (!store || task->stop_requested()) return;
            if (store->snapshot_) return;  // a refresh published first
            if (cached) {
                store->setSnapshot(store->prepareSnapshotForPublish(*cached, Reason::initial, "warm_cache_hydration",
                                                                    std::nullopt));
                store->lastRefreshAt_ = store->impl_->deps.now();
                store->noteRefreshed(std::nullopt);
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
        if (!store || !retry) return;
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
    lastRefreshAt_ = impl_->deps.now();
    noteRefreshed(std::nullopt);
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
    const auto startedAtMs = toMs(impl_->deps.now());
    inBackground(TaskPriority::userInitiated, [weak = weak_from_this(), loader = impl_->deps.projectionSnapshotLoader,
                                               layout, t0, startedAtMs, then, main = impl_->mainThread] {
        std::optional<OverviewSnapshot> stored;
        std::exception_ptr error;
        try {
            LoadScope scope(layout, DatabaseQueryIntent::foreground);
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
                if (namesClosedDatabase(error)) {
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
            LoadScope scope(layout, DatabaseQueryIntent::foreground);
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
                if (namesClosedDatabase(error)) {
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
            LoadScope scope(layout, DatabaseQueryIntent::foreground, readLabel(Reason::initial, "lightweight_fallback"));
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
                               AppLog::Field::name(AppLog::FieldKey::source, sourceName(source))},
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
                             {AppLog::Field::name(AppLog::FieldKey::source, sourceName(source)),
                              AppLog::Field::integer(AppLog::FieldKey::readMilliseconds, std::int64_t(d))});
            }
            then();
        });
    });
}

// ===== shadow parity

namespace {

constexpr double kParityTolerance = 0.0001;

bool differs(double a, double b) { return std::fabs(a - b) > kParityTolerance; }

std::optional<std::string> comparisonDifference(const std::optional<TrendComparison>& c,
                                                const std::optional<TrendComparison>& o) {
    if (!c && !o) return std::nullopt;
    if (!c) return "present_only_in_optimized";
    if (!o) return "present_only_in_canonical";
    if (differs(c->delta, o->delta)) return "delta";
    if (c->isPositive != o->isPositive) return "isPositive";
    if (c->label != o->label) return "label";
    if (c->unit != o->unit) return "unit";
    return std::nullopt;
}

std::optional<std::string> wordsDifference(const std::optional<WordsComparison>& c,
                                           const std::optional<WordsComparison>& o) {
    if (!c && !o) return std::nullopt;
    if (!c) return "present_only_in_optimized";
    if (!o) return "present_only_in_canonical";
    if (c->percent != o->percent) return "percent";
    if (c->label != o->label) return "label";
    if (c->isUp != o->isUp) return "isUp";
    return std::nullopt;
}

void recordOptimizedFallback(PerformanceOptimizationSession& session, const std::string& fallback, Reason refreshReason,
                             const std::string& details) {
    const std::string reason(OverviewStore::rawValue(refreshReason));
    session.disable(PerformanceOptimizationPath::overviewIncremental, fallback);
    PerformanceTelemetry::increment("overview_refresh.fallback", 1, {{"reason", reason}, {"fallback", fallback}});
    PerformanceTelemetry::recordEvent("overview_optimized_fallback",
                                      {{"reason", reason}, {"fallback", fallback}, {"details", details}});
    AppLog::error(EventID::overviewStoreOverviewOptimizedFallbackReasonFallbackDetails,
                  {AppLog::Field::name(AppLog::FieldKey::reason, reasonName(refreshReason))});
}

}  // namespace

std::optional<std::string> OverviewStore::parityDifference(const OverviewData& c, const OverviewData& o) {
    const std::pair<const char*, std::pair<double, double>> numbers[] = {
        {"accuracy", {c.accuracy, o.accuracy}},       {"wordAccuracy", {c.wordAccuracy, o.wordAccuracy}},
        {"wpm", {c.wpm, o.wpm}},                      {"consistencyScore", {c.consistencyScore, o.consistencyScore}},
        {"peakWpm", {c.peakWpm, o.peakWpm}},          {"words", {c.words, o.words}},
        {"correctionRate", {c.correctionRate, o.correctionRate}}};
    for (const auto& [path, values] : numbers) {
        if (differs(values.first, values.second)) return path;
    }
    if (c.burstCount != o.burstCount) return "burstCount";
    if (c.hasWpmData != o.hasWpmData) return "hasWpmData";
    if (c.hasConsistencyData != o.hasConsistencyData) return "hasConsistencyData";
    if (c.hasKeystrokeData != o.hasKeystrokeData) return "hasKeystrokeData";
    const std::pair<const char*, std::pair<const std::string*, const std::string*>> texts[] = {
        {"accuracyAvg", {&c.accuracyAvg, &o.accuracyAvg}},
        {"wordAccuracyAvg", {&c.wordAccuracyAvg, &o.wordAccuracyAvg}},
        {"wpmAvg", {&c.wpmAvg, &o.wpmAvg}},
        {"wpmBest", {&c.wpmBest, &o.wpmBest}},
        {"consistencyLabel", {&c.consistencyLabel, &o.consistencyLabel}},
        {"peakWpmAvg", {&c.peakWpmAvg, &o.peakWpmAvg}},
        {"peakWpmBest", {&c.peakWpmBest, &o.peakWpmBest}},
        {"wordsAvg", {&c.wordsAvg, &o.wordsAvg}},
        {"wordsBest", {&c.wordsBest, &o.wordsBest}}};
    for (const auto& [path, values] : texts) {
        if (*values.first != *values.second) return path;
    }
    if (c.wpmIsStable != o.wpmIsStable) return "wpmIsStable";
    if (c.accuracyIsStable != o.accuracyIsStable) return "accuracyIsStable";
    if (c.correctionSparkData.size() != o.correctionSparkData.size()) return "correctionSparkData_count";
    for (std::size_t i = 0; i < c.correctionSparkData.size(); ++i) {
        if (differs(c.correctionSparkData[i], o.correctionSparkData[i])) {
            return "correctionSparkData[" + std::to_string(i) + "]";
        }
    }
    if (c.appsCard.totalAppCount != o.appsCard.totalAppCount) return "appsCard.totalAppCount";
    if (differs(c.appsCard.avgWpm, o.appsCard.avgWpm)) return "appsCard.avgWpm";
    if (c.appsCard.topApps.size() != o.appsCard.topApps.size()) return "appsCard.topApps_count";
    for (std::size_t i = 0; i < c.appsCard.topApps.size(); ++i) {
        const auto& a = c.appsCard.topApps[i];
        const auto& b = o.appsCard.topApps[i];
        const auto at = [&](const char* field) {
            return "appsCard.topApps[" + std::to_string(i) + "]." + field;
        };
        if (a.id != b.id) return at("id");
        if (a.displayName != b.displayName) return at("displayName");
        if (differs(a.wpm, b.wpm)) return at("wpm");
        if (differs(a.accuracy, b.accuracy)) return at("accuracy");
        if (a.wordCount != b.wordCount) return at("wordCount");
        if (differs(a.deltaWpm, b.deltaWpm)) return at("deltaWpm");
    }
    const std::pair<const char*, std::pair<const std::optional<TrendComparison>*, const std::optional<TrendComparison>*>>
        comparisons[] = {{"accuracyComparison", {&c.accuracyComparison, &o.accuracyComparison}},
                         {"wpmComparison", {&c.wpmComparison, &o.wpmComparison}},
                         {"consistencyComparison", {&c.consistencyComparison, &o.consistencyComparison}},
                         {"peakWpmComparison", {&c.peakWpmComparison, &o.peakWpmComparison}}};
    for (const auto& [path, values] : comparisons) {
        if (auto sub = comparisonDifference(*values.first, *values.second)) return std::string(path) + "." + *sub;
    }
    if (auto sub = wordsDifference(c.wordsComparison, o.wordsComparison)) return "wordsComparison." + *sub;
    return std::nullopt;
}

std::optional<std::string> OverviewStore::parityDifference(const OverviewSnapshot& canonical,
                                                           const OverviewSnapshot& optimized) {
    for (const auto range : kAllOverviewTimeRanges) {
        const auto c = canonical.byRange.find(range);
        const auto o = optimized.byRange.find(range);
        if (c == canonical.byRange.end() || o == optimized.byRange.end()) {
            return "missing_range:" + std::string(tarnwick::rawValue(range));
        }
        if (auto path = parityDifference(c->second, o->second)) {
            return std::string(tarnwick::rawValue(range)) + ":" + *path;
        }
    }
    return std::nullopt;
}

void OverviewStore::runShadowParity(RefreshReason reason, std::int64_t nowMs, const OverviewSnapshot& canonical,
                                    PerformanceFeatureFlagsSnapshot flags, std::function<void()> done) {
    if (!flags.overviewIncrementalEnabled || !flags.overviewShadowModeEnabled) {
        done();
        return;
    }
    const std::string reasonText(rawValue(reason));
    if (impl_->optimizedPathDisabled()) {
        PerformanceTelemetry::increment("overview_optimized.shadow_skipped_session_disabled", 1,
                                        {{"reason", reasonText}});
        done();
        return;
    }
    inBackground(TaskPriority::utility, [loader = impl_->deps.projectionRefreshLoader, session = impl_->session,
                                         layout = impl_->deps.currentLayoutID(), reason, reasonText, nowMs, canonical,
                                         done, main = impl_->mainThread] {
        try {
            LoadScope scope(layout, runIntent(reason), readLabel(reason, "shadow_parity"));
            const auto result = loader(layout, false, nowMs);
            validateRefreshInvariants(result.snapshot);
            const std::string mode(OverviewProjectionRefreshResult::rawValue(result.mode));
            if (const auto drift = parityDifference(canonical, result.snapshot)) {
                recordOptimizedFallback(*session, "parity_drift", reason, *drift);
                PerformanceTelemetry::increment("overview_optimized.parity.drift_count", 1, {{"reason", reasonText}});
                PerformanceTelemetry::increment("overview_projection.parity_drift_count", 1,
                                                {{"reason", reasonText}, {"mode", mode}});
                PerformanceTelemetry::recordEvent("overview_projection_parity_drift",
                                                  {{"reason", reasonText}, {"mode", mode}, {"drift", *drift}});
            } else {
                PerformanceTelemetry::increment("overview_optimized.parity.match_count", 1, {{"reason", reasonText}});
                PerformanceTelemetry::increment("overview_projection.parity_match_count", 1,
                                                {{"reason", reasonText}, {"mode", mode}});
            }
        } catch (...) {
            const auto text = exceptionText(std::current_exception());
            recordOptimizedFallback(*session, "projection_fault", reason, text);
            PerformanceTelemetry::increment("overview_projection.parity_fault_count", 1, {{"reason", reasonText}});
            PerformanceTelemetry::recordEvent("overview_projection_parity_fault",
                                              {{"reason", reasonText}, {"error", text}});
        }
        main->post(done);
    });
}

// ===== Up Next

void OverviewStore::refreshUpNextPlan(std::function<void()> completion) {
    if (!completion) completion = [] {};
    const auto layout = impl_->deps.currentLayoutID();
    const auto stage = impl_->deps.currentStage();
    inBackground(TaskPriority::utility, [weak = weak_from_this(), deps = impl_->deps, layout, stage, completion,
                                         main = impl_->mainThread] {
        std::vector<PlannedStep> steps;
        try {
            if (deps.db) steps = deps.peek(*deps.db, layout, stage);
        } catch (...) {
            steps.clear();  // a failing peek shows the empty plan
        }
        std::map<std::string, double> mastery;
        for (const auto& step : steps) {
            const auto key = std::string(tarnwick::rawValue(step.target.type)) + ":" + text::lowercased(step.target.value);
            try {
                mastery[key] = deps.mastery(step.target.value, step.target.type, layout);
            } catch (...) {
                mastery[key] = 50.0;
            }
        }
        std::vector<CurriculumSessionPreviewItem> previews;
        for (const auto& step : steps) {
            if (previews.size() == 3) break;
            DrillDiagnosis d;
            d.drillType = step.drillType;
            d.target = step.target.value;
            d.explanation = WordReplayLifecycleService::wordReplayReasonText(step.rationale, step.target.value);
            d.severity = step.severitySnapshot;
            const auto key = std::string(tarnwick::rawValue(step.target.type)) + ":" + text::lowercased(step.target.value);
            const auto found = mastery.find(key);
            d.baselineAccuracy = found == mastery.end() ? 50.0 : found->second;
            d.exerciseFormat = step.exerciseFormat;
            d.plannedStepId = step.id;
            d.isFocusTarget = false;
            d.rationale = step.planItemRationale;
            d.projectedLiftWPM = step.projectedLiftWPM;
            const int rank = static_cast<int>(previews.size()) + 1;
            previews.push_back({step.id, step, makeFocusTarget(step, rank), std::move(d)});
        }
        std::vector<PlanItem> items;
        for (auto& preview : previews) items.push_back(PlanItem{std::move(preview.diagnosis)});
        bool complete = false;
        try {
            if (deps.db) {
                // The newest session of the layout counts as complete with a completion time and steps.
                complete = deps.db->scheduledRead("overview_store.refresh_up_next_plan", [&layout](Connection& c) {
                    return c.fetchOne<std::int64_t>(
                               "SELECT completed_at_ms IS NOT NULL AND COALESCE(step_count, 0) > 0\n"
                               "FROM (SELECT completed_at_ms, step_count\nFROM curriculum_sessions\n"
                               "WHERE input_source_id IS NULL OR input_source_id = ?\n"
                               "ORDER BY id DESC\nLIMIT 1)",
                               layout)
                               .value_or(0) != 0;
                });
            }
        } catch (...) {
            complete = false;  // unreadable reads as not complete
        }
        main->post([weak, items = std::move(items), complete, completion] {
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

void OverviewStore::setSnapshot(std::optional<OverviewSnapshot> snapshot) {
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
