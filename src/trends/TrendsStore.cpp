#include "trends/TrendsStore.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabRefreshLogName.hpp"
#include "models/queries/TrendsStoreQueries.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

namespace {

std::string trendsErrorText(const std::exception_ptr& error) { return exceptionText(error); }

}  // namespace

// The loads of one refresh: they finish on worker threads, the last one hands
// the outcome to the main thread. The first error stops the others.
struct TrendsStore::RefreshGroup {
    std::mutex mutex;
    std::vector<std::pair<TimeRange, RangeSnapshot>> results;  // in the order the loads finished
    std::exception_ptr error;
    std::size_t remaining = 0;
    std::stop_source cancel;
    std::stop_token engineStop;  // tripped by the queue's stop
    std::optional<std::stop_callback<std::function<void()>>> followEngineStop;
    std::string layoutID;
    double startedAt = 0;
};

std::shared_ptr<TrendsStore> TrendsStore::create(Dependencies dependencies) {
    return std::shared_ptr<TrendsStore>(new TrendsStore(std::move(dependencies)));
}

TrendsStore::TrendsStore(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()) {
    if (!dependencies_.snapshotLoader) dependencies_.snapshotLoader = &TrendsStore::loadSnapshot;
    if (!dependencies_.currentLayoutID) dependencies_.currentLayoutID = [] { return std::string(); };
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

TrendsStore::~TrendsStore() {
    observationTask_.cancel();
    if (deferredDbRefresh_) deferredDbRefresh_->request_stop();
    if (refreshEngine_) refreshEngine_->stop();
}

TrendsStore::RangeSnapshot TrendsStore::loadSnapshot(DatabaseManager* db, TimeRange range,
                                                     const std::string& layoutID, std::stop_token stop) {
    if (!db) return RangeSnapshot::empty(range);
    return loadTrendSnapshot(*db, range, layoutID, std::chrono::system_clock::now(), std::move(stop));
}

RefreshWorkItem<TrendsStore::RefreshRequest> TrendsStore::merge(const RefreshWorkItem<RefreshRequest>& older,
                                                               const RefreshWorkItem<RefreshRequest>& newer) {
    const auto reasonOf = [](const RefreshRequest& request) { return request.reason; };
    RefreshRequest request{higherRankedRequest(older.request, newer.request, reasonOf).reason, older.request.ranges};
    request.ranges.insert(newer.request.ranges.begin(), newer.request.ranges.end());
    return mergedRefreshItem(older, newer, std::move(request));
}

RefreshEngine<TrendsStore::RefreshRequest>& TrendsStore::engine() {
    if (!refreshEngine_) {
        const auto reasonOf = [](const RefreshRequest& r) { return r.reason; };
        refreshEngine_ = makeTabRefreshEngine(weak_from_this(), &TrendsStore::merge, reasonOf,
                                              dependencies_.refreshTurns, &TrendsStore::runRefresh, &mainThread_);
    }
    return *refreshEngine_;
}

DatabaseManager* TrendsStore::database() {
    if (!db_ && dependencies_.database) db_ = dependencies_.database();
    return db_;
}

void TrendsStore::postToMain(std::function<void(TrendsStore&)> work) {
    mainThread_.post([weak = weak_from_this(), work = std::move(work)] {
        if (auto store = weak.lock()) work(*store);
    });
}

void TrendsStore::start() {
    if (isStopped_) {
        isStopped_ = false;
        changed.emit();
    }
    if (hasStarted_) return;
    hasStarted_ = true;
    if (auto* db = database()) {
        auto spec = ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                        &trends_store_queries::changeToken);
        observationTask_ = db->startObservation<std::int64_t>(
            std::move(spec), [weak = weak_from_this(), &main = mainThread_](std::int64_t token) {
                main.post([weak, token] {
                    if (auto store = weak.lock()) store->observedChangeToken(token);
                });
            });
    }
    changed.emit();
    // Queued at once rather than from a posted step: a `foreground` request
    // made right after this start then finds the selected range queued and
    // does not load it a second time.
    if (!hasLoadedSnapshot_) requestRefresh(RefreshReason::initial);
}

void TrendsStore::observedChangeToken(std::int64_t token) {
    // The first value only tells where the tables stand: the initial refresh
    // reads that state, and reloading every range for it would repeat that work.
    const bool first = !lastChangeToken_;
    if (lastChangeToken_ == token) return;
    lastChangeToken_ = token;
    if (!first) requestRefresh(RefreshReason::dbChange);
}

void TrendsStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    hasStarted_ = false;
    observationTask_.cancel();
    observationTask_ = ObservationHandle();
    if (deferredDbRefresh_) {
        deferredDbRefresh_->request_stop();
        deferredDbRefresh_.reset();
    }
    if (refreshEngine_) refreshEngine_->stop();
    runningRanges_.clear();
    waitingRanges_.clear();
    isRefreshing_ = false;
    changed.emit();
}

void TrendsStore::followLayout() {
    const auto layout = dependencies_.currentLayoutID();
    if (activeLayoutID_ == layout) return;
    activeLayoutID_ = layout;
    snapshots_.clear();
    changed.emit();
}

bool TrendsStore::isQueued(TimeRange range) const {
    return runningRanges_.contains(range) || waitingRanges_.contains(range);
}

void TrendsStore::requestRefresh(RefreshReason reason, std::optional<std::set<TimeRange>> ranges) {
    if (isStopped_) return;
    followLayout();
    const double now = dependencies_.now();
    const auto sinceRefresh = lastRefreshAt_ ? std::optional(now - *lastRefreshAt_) : std::nullopt;
    switch (reason) {
        case RefreshReason::foreground:
            if (snapshots_.contains(selectedRange_) && sinceRefresh && *sinceRefresh < minForegroundRefreshInterval) {
                return;
            }
            // Not loaded yet but already on its way (the tab's first show right
            // after the initial request): loading it twice shows nothing new.
            if (!snapshots_.contains(selectedRange_) && isQueued(selectedRange_) && !ranges) return;
            if (ranges && std::all_of(ranges->begin(), ranges->end(), [this](TimeRange r) {
                    return !snapshots_.contains(r) && isQueued(r);
                })) {
                return;
            }
            break;
        case RefreshReason::dbChange:
            if (!hasLoadedSnapshot_) return;
            if (sinceRefresh && *sinceRefresh < minDbRefreshInterval) {
                // Refreshed at the gate's end, so a burst's last rows are not
                // left waiting for the next change.
                deferDbRefresh(minDbRefreshInterval - *sinceRefresh);
                return;
            }
            break;
        case RefreshReason::initial:
        case RefreshReason::manual:
        case RefreshReason::masteryRecompute:
        case RefreshReason::targetGraduated: break;
    }
    enqueue(reason, ranges);
}

void TrendsStore::enqueue(RefreshReason reason, const std::optional<std::set<TimeRange>>& ranges) {
    std::set<TimeRange> resolved;
    if (ranges && !ranges->empty()) {
        resolved = *ranges;
    } else if (!snapshots_.empty()) {
        for (const auto& entry : snapshots_) resolved.insert(entry.first);
    } else {
        resolved.insert(selectedRange_);
    }
    waitingRanges_.insert(resolved.begin(), resolved.end());
    auto& queue = engine();
    queue.enqueue(queue.makeWorkItem(RefreshRequest{reason, std::move(resolved)}, dependencies_.now()));
}

void TrendsStore::deferDbRefresh(double delaySeconds) {
    if (deferredDbRefresh_) return;  // one deferred refresh covers every change until it runs
    auto stop = std::make_shared<std::stop_source>();
    deferredDbRefresh_ = stop;
    const auto ns = static_cast<std::uint64_t>(std::max(delaySeconds, 0.0) * 1e9);
    dependencies_.sleep(ns, stop->get_token(), [weak = weak_from_this(), stop] {
        auto store = weak.lock();
        if (!store || stop->stop_requested() || store->deferredDbRefresh_ != stop) return;
        store->deferredDbRefresh_.reset();
        if (store->isStopped_) return;
        store->followLayout();
        store->enqueue(RefreshReason::dbChange, std::nullopt);
    });
}

void TrendsStore::setRefreshing(bool refreshing) {
    if (isRefreshing_ == refreshing) return;
    isRefreshing_ = refreshing;
    changed.emit();
}

void TrendsStore::runRefresh(const RefreshWorkItem<RefreshRequest>& item, std::stop_token stop,
                             std::function<void()> done) {
    waitingRanges_.clear();  // the one waiting request is this one
    if (isStopped_) {
        done();
        return;
    }
    runningRanges_ = item.request.ranges;
    setRefreshing(true);
    if (lastErrorMessage_) {
        lastErrorMessage_.reset();
        changed.emit();
    }

    auto group = std::make_shared<RefreshGroup>();
    group->layoutID = dependencies_.currentLayoutID();
    group->startedAt = dependencies_.now();
    group->remaining = item.request.ranges.size();
    group->engineStop = stop;
    group->followEngineStop.emplace(std::move(stop),
                                    [cancel = group->cancel]() mutable { cancel.request_stop(); });
    if (group->remaining == 0) {
        finishRefresh(group, item.request, std::move(done));
        return;
    }
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    for (const TimeRange range : item.request.ranges) {
        dependencies_.runInBackground([&main = mainThread_, weak = weak_from_this(), group, range,
                                       request = item.request, finish, loader = dependencies_.snapshotLoader,
                                       db = database()] {
            std::optional<RangeSnapshot> snapshot;
            std::exception_ptr error;
            try {
                if (group->cancel.stop_requested()) throw CancellationError();
                snapshot = loader(db, range, group->layoutID, group->cancel.get_token());
            } catch (...) {
                error = std::current_exception();
            }
            bool last = false;
            {
                std::lock_guard lock(group->mutex);
                if (error) {
                    if (!group->error) group->error = error;
                    group->cancel.request_stop();
                } else {
                    group->results.emplace_back(range, std::move(*snapshot));
                }
                last = --group->remaining == 0;
            }
            if (!last) return;
            main.post([weak, group, request, finish] {
                if (auto store = weak.lock()) store->finishRefresh(group, request, std::move(*finish));
                else (*finish)();
            });
        });
    }
}

void TrendsStore::finishRefresh(const std::shared_ptr<RefreshGroup>& group, const RefreshRequest& request,
                                std::function<void()> done) {
    group->followEngineStop.reset();
    // A refresh of a stopped queue publishes and reports nothing, and leaves
    // the state alone: the stop reset it, and a refresh of a later start may
    // be running by now.
    if (group->engineStop.stop_requested()) {
        done();
        return;
    }
    const bool quiet = isStopped_ || (group->error && isCancellation(group->error));
    if (!quiet) {
        if (group->error) failRefresh(group->error, request);
        else publish(group, request);
    }
    runningRanges_.clear();
    setRefreshing(false);
    done();
}

void TrendsStore::publish(const std::shared_ptr<RefreshGroup>& group, const RefreshRequest& request) {
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(request.reason)}};
    PerformanceTelemetry::recordSample("trends_refresh.query_ms", (dependencies_.now() - group->startedAt) * 1000,
                                       tags);
    PerformanceTelemetry::recordSample("trends_refresh.enrich_ms", 0, tags);
    const double t1 = dependencies_.now();

    // Snapshots of another layout never stay beside this refresh's: the layout
    // may have changed between the request and this run.
    if (activeLayoutID_ != group->layoutID) snapshots_.clear();
    for (auto& [range, snapshot] : group->results) snapshots_[range] = std::move(snapshot);
    activeLayoutID_ = group->layoutID;
    hasLoadedSnapshot_ = true;
    lastRefreshAt_ = dependencies_.now();
    changed.emit();

    const double end = dependencies_.now();
    const double totalMs = (end - group->startedAt) * 1000;
    PerformanceTelemetry::recordSample("trends_refresh.publish_ms", (end - t1) * 1000, tags);
    PerformanceTelemetry::recordSample("trends_refresh.total_ms", totalMs, tags);
    if (totalMs >= slowRefreshThresholdMs) PerformanceTelemetry::increment("trends_refresh.slow", 1, tags);

    if (request.reason == RefreshReason::initial) {
        std::set<TimeRange> missing;
        for (const TimeRange range : allTimeRanges) {
            if (!snapshots_.contains(range)) missing.insert(range);
        }
        if (!missing.empty()) {
            postToMain([missing](TrendsStore& store) { store.requestRefresh(RefreshReason::manual, missing); });
        }
    }
}

void TrendsStore::failRefresh(std::exception_ptr error, const RefreshRequest& request) {
    lastErrorMessage_ = trendsErrorText(error);
    changed.emit();
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(request.reason)}};
    PerformanceTelemetry::increment("trends_refresh.failed", 1, tags);
    AppLog::error(AppLog::EventID::trendsTabTrendsRefreshFailedReason,
                  {AppLog::Field::name(AppLog::FieldKey::reason, appLogName(request.reason))}, error);
}

void TrendsStore::selectRange(TimeRange range) {
    setSelectedRange(range);
    if (snapshots_.contains(range)) return;
    postToMain([range](TrendsStore& store) { store.requestRefresh(RefreshReason::manual, std::set{range}); });
}

void TrendsStore::setSelectedRange(TimeRange range) {
    if (selectedRange_ == range) return;
    selectedRange_ = range;
    // Range observers first: the tab replaces its cards for the new range
    // before general observers redraw the old ones with its data.
    selectedRangeChanged.emit(range);
    changed.emit();
}

TrendsStore::RangeSnapshot TrendsStore::currentSnapshot() const {
    const auto it = snapshots_.find(selectedRange_);
    return it == snapshots_.end() ? RangeSnapshot::empty(selectedRange_) : it->second;
}

}  // namespace tarnwick
