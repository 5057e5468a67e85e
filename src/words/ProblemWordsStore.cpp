#include "words/ProblemWordsStore.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabRefreshLogName.hpp"
#include "models/ChangeToken.hpp"
#include "models/queries/DrillAttributionQueries.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/ProblemWordsStoreQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

// One refresh run: its identity, clocks and the enrichment results that the
// two worker jobs hand back.
struct ProblemWordsStore::Run {
    std::uint64_t generation = 0;
    RefreshReason reason = RefreshReason::initial;
    std::string layoutID;
    double totalStart = 0;
    double queryStart = 0;
    double enrichStart = 0;
    std::stop_token engineStop;
    std::function<void()> done;
    std::mutex mutex;
    int enrichmentsLeft = 2;
    std::vector<DrillAttribution> attributions;
    TrendSignals trendSignals;
};

std::shared_ptr<ProblemWordsStore> ProblemWordsStore::create(Dependencies dependencies) {
    return std::shared_ptr<ProblemWordsStore>(new ProblemWordsStore(std::move(dependencies)));
}

ProblemWordsStore::ProblemWordsStore(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()) {
    if (!dependencies_.activeWordsLoader) {
        dependencies_.activeWordsLoader = [](DatabaseManager* db, const std::string& layoutID) {
            return db ? problem_word_queries::fetchProblemWords(*db, layoutID) : std::vector<ProblemWord>{};
        };
    }
    if (!dependencies_.attributionsLoader) {
        dependencies_.attributionsLoader = [](DatabaseManager* db, const std::string& layoutID) {
            return db ? fetchDrillAttributions(*db, layoutID) : std::vector<DrillAttribution>{};
        };
    }
    if (!dependencies_.trendSignalsLoader) {
        dependencies_.trendSignalsLoader = [](DatabaseManager* db, const std::vector<std::string>& words,
                                              const std::string& layoutID) {
            return db ? word_history_queries::fetchWordTrendSignals(*db, words, layoutID) : TrendSignals{};
        };
    }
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

ProblemWordsStore::~ProblemWordsStore() {
    observationTask_.cancel();
    if (trailingDbRefresh_) trailingDbRefresh_->request_stop();
    if (refreshEngine_) refreshEngine_->stop();
}

std::vector<DrillAttribution> ProblemWordsStore::fetchDrillAttributions(DatabaseManager& db,
                                                                        const std::string& inputSourceId) {
    auto reader = db.requireReader();
    return reader->read([&](Connection& connection) {
        return drill_attribution_queries::fetchLatestDrillAttributions(connection, inputSourceId);
    });
}

RefreshWorkItem<ProblemWordsStore::RefreshReason> ProblemWordsStore::merge(const RefreshWorkItem<RefreshReason>& older,
                                                                         const RefreshWorkItem<RefreshReason>& newer) {
    return mergeRankedRefresh(older, newer, [](RefreshReason reason) { return reason; });
}

RefreshEngine<ProblemWordsStore::RefreshReason>& ProblemWordsStore::engine() {
    if (!refreshEngine_) {
        const auto reasonOf = [](RefreshReason r) { return r; };
        refreshEngine_ = makeTabRefreshEngine(weak_from_this(), &ProblemWordsStore::merge, reasonOf,
                                              dependencies_.refreshTurns, &ProblemWordsStore::performRefresh,
                                              &mainThread_);
    }
    return *refreshEngine_;
}

DatabaseManager* ProblemWordsStore::database() {
    if (!db_ && dependencies_.database) db_ = dependencies_.database();
    return db_;
}

void ProblemWordsStore::start() {
    if (isStopped_) {
        isStopped_ = false;
        changed.emit();
    }
    if (hasStarted_) return;
    hasStarted_ = true;
    if (auto* db = database()) {
        auto spec = ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                        &problem_words_store_queries::changeToken);
        observationTask_ = db->startObservation<std::int64_t>(
            std::move(spec), [weak = weak_from_this(), &main = mainThread_](std::int64_t) {
                main.post([weak] {
                    if (auto store = weak.lock()) store->requestRefresh(RefreshReason::dbChange);
                });
            });
    }
    changed.emit();
    if (!hasLoadedSnapshot_) {
        mainThread_.post([weak = weak_from_this()] {
            if (auto store = weak.lock()) store->requestRefresh(RefreshReason::initial);
        });
    }
}

void ProblemWordsStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    hasStarted_ = false;
    observationTask_.cancel();
    observationTask_ = ObservationHandle();
    if (trailingDbRefresh_) {
        trailingDbRefresh_->request_stop();
        trailingDbRefresh_.reset();
    }
    engine().stop();
    isRefreshing_ = false;
    changed.emit();
}

void ProblemWordsStore::followLayout() {
    const auto layout = dependencies_.currentLayoutID();
    if (activeLayoutID_ == layout) return;
    activeLayoutID_ = layout;
    words_.clear();
    attributions_.clear();
    trendSignals_.clear();
    hasLoaded_ = false;
    changed.emit();
}

void ProblemWordsStore::requestRefresh(RefreshReason reason) {
    if (isStopped_) return;
    followLayout();
    const double now = dependencies_.now();
    const auto elapsed = lastRefreshAt_ ? std::optional(now - *lastRefreshAt_) : std::nullopt;
    switch (reason) {
        case RefreshReason::dbChange:
            if (!hasLoadedSnapshot_) return;
            if (const double interval = dbRefreshInterval(); elapsed && *elapsed < interval) {
                // The change is not lost: one refresh follows at the window's end,
                // so the last words of a burst show without waiting for more typing.
                scheduleTrailingDbRefresh(interval - *elapsed);
                return;
            }
            break;
        case RefreshReason::foreground:
            if (!words_.empty() && elapsed && *elapsed < minForegroundRefreshInterval) return;
            break;
        case RefreshReason::initial:
        case RefreshReason::manual:
        case RefreshReason::masteryRecompute:
        case RefreshReason::targetGraduated: break;
    }
    enqueue(reason);
}

double ProblemWordsStore::dbRefreshInterval() const {
    const auto& filling = dependencies_.historyFillsRunning;
    return filling && filling() ? minDbRefreshIntervalDuringFills : minDbRefreshInterval;
}

void ProblemWordsStore::enqueue(RefreshReason reason) {
    auto& queue = engine();
    queue.enqueue(queue.makeWorkItem(reason, dependencies_.now()));
}

void ProblemWordsStore::historyFillsEnded() {
    if (!trailingDbRefresh_) return;
    std::exchange(trailingDbRefresh_, nullptr)->request_stop();
    requestRefresh(RefreshReason::dbChange);
}

void ProblemWordsStore::scheduleTrailingDbRefresh(double delaySeconds) {
    if (trailingDbRefresh_) return;  // one waiting refresh covers every change until it runs
    auto stop = std::make_shared<std::stop_source>();
    trailingDbRefresh_ = stop;
    const auto ns = static_cast<std::uint64_t>(std::max(delaySeconds, 0.0) * 1e9);
    dependencies_.sleep(ns, stop->get_token(), [weak = weak_from_this(), stop] {
        auto store = weak.lock();
        if (!store || stop->stop_requested() || store->trailingDbRefresh_ != stop) return;
        store->trailingDbRefresh_.reset();
        store->requestRefresh(RefreshReason::dbChange);
    });
}

void ProblemWordsStore::setRefreshing(bool refreshing) {
    if (isRefreshing_ == refreshing) return;
    isRefreshing_ = refreshing;
    changed.emit();
}

bool ProblemWordsStore::isStale(const Run& run) const {
    return run.engineStop.stop_requested() || isStopped_ || activeRefreshGeneration_ != run.generation;
}

void ProblemWordsStore::endRun(const std::shared_ptr<Run>& run) {
    // A run of a stopped queue leaves the flag alone: the stop cleared it and
    // a run of a later start may own it by now.
    if (!run->engineStop.stop_requested()) setRefreshing(false);
    auto done = std::exchange(run->done, {});
    if (done) done();
}

void ProblemWordsStore::performRefresh(const RefreshWorkItem<RefreshReason>& item, std::stop_token stop,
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
    activeRefreshGeneration_ = item.generation;

    auto run = std::make_shared<Run>();
    run->generation = item.generation;
    run->reason = item.request;
    run->layoutID = dependencies_.currentLayoutID();
    run->totalStart = dependencies_.now();
    run->queryStart = run->totalStart;
    run->engineStop = std::move(stop);
    run->done = std::move(done);
    dependencies_.runInBackground([&main = mainThread_, weak = weak_from_this(), run,
                                   loader = dependencies_.activeWordsLoader, db = database()] {
        std::vector<ProblemWord> words;
        std::exception_ptr error;
        try {
            if (run->engineStop.stop_requested()) throw CancellationError();
            words = loader(db, run->layoutID);
        } catch (...) {
            error = std::current_exception();
        }
        main.post([weak, run, words = std::move(words), error]() mutable {
            if (auto store = weak.lock()) store->wordsLoaded(run, std::move(words), error);
            else if (run->done) run->done();
        });
    });
}

void ProblemWordsStore::wordsLoaded(const std::shared_ptr<Run>& run, std::vector<ProblemWord> words,
                                    std::exception_ptr error) {
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(run->reason)}};
    if (error) {
        if (!isCancellation(error) && !run->engineStop.stop_requested() && !isStopped_) {
            lastErrorMessage_ = exceptionText(error);
            changed.emit();
            PerformanceTelemetry::increment("problem_words_refresh.failed", 1, tags);
            AppLog::error(AppLog::EventID::wordsTabProblemWordsRefreshFailedReason,
                          {AppLog::Field::name(AppLog::FieldKey::reason, appLogName(run->reason))}, error);
        }
        endRun(run);
        return;
    }
    if (isStale(*run)) {
        endRun(run);
        return;
    }

    // Phase A: the words.
    PerformanceTelemetry::recordSample("problem_words_refresh.query_ms",
                                       (dependencies_.now() - run->queryStart) * 1000, tags);
    const double publishStart = dependencies_.now();
    words_ = std::move(words);
    hasLoaded_ = true;
    if (activeLayoutID_ != run->layoutID) {
        attributions_.clear();
        trendSignals_.clear();
    }
    changed.emit();
    PerformanceTelemetry::recordSample("problem_words_refresh.publish_ms", (dependencies_.now() - publishStart) * 1000,
                                       {{"reason", rawValue(run->reason)}, {"stage", "phase_a"}});

    // Phase B: attributions and trend signals, read side by side.
    run->enrichStart = dependencies_.now();
    std::vector<std::string> firstWords;
    for (std::size_t i = 0; i < words_.size() && i < enrichedWordCount; ++i) firstWords.push_back(words_[i].finalWord);
    auto* db = database();
    const auto finishOne = [&main = mainThread_, weak = weak_from_this(), run] {
        bool last = false;
        {
            std::lock_guard lock(run->mutex);
            last = --run->enrichmentsLeft == 0;
        }
        if (!last) return;
        main.post([weak, run] {
            if (auto store = weak.lock()) store->enrichmentLoaded(run);
            else if (run->done) run->done();
        });
    };
    dependencies_.runInBackground([run, db, loader = dependencies_.attributionsLoader, finishOne] {
        std::vector<DrillAttribution> result;
        try {
            if (!run->engineStop.stop_requested()) result = loader(db, run->layoutID);
        } catch (...) {
            logCaughtError("problem_words_store.attributions");
            result.clear();  // published empty beside the other enrichment
        }
        {
            std::lock_guard lock(run->mutex);
            run->attributions = std::move(result);
        }
        finishOne();
    });
    dependencies_.runInBackground([run, db, loader = dependencies_.trendSignalsLoader, firstWords, finishOne] {
        TrendSignals result;
        try {
            if (!run->engineStop.stop_requested()) result = loader(db, firstWords, run->layoutID);
        } catch (...) {
            logCaughtError("problem_words_store.trend_signals");
            result.clear();
        }
        {
            std::lock_guard lock(run->mutex);
            run->trendSignals = std::move(result);
        }
        finishOne();
    });
}

void ProblemWordsStore::enrichmentLoaded(const std::shared_ptr<Run>& run) {
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(run->reason)}};
    PerformanceTelemetry::recordSample("problem_words_refresh.enrich_ms", (dependencies_.now() - run->enrichStart) * 1000,
                                       tags);
    if (isStale(*run)) {
        endRun(run);
        return;
    }
    const double publishStart = dependencies_.now();
    attributions_ = std::move(run->attributions);
    trendSignals_ = std::move(run->trendSignals);
    activeLayoutID_ = run->layoutID;
    hasLoadedSnapshot_ = true;
    lastRefreshAt_ = dependencies_.now();
    changed.emit();
    const double end = dependencies_.now();
    PerformanceTelemetry::recordSample("problem_words_refresh.publish_ms", (end - publishStart) * 1000,
                                       {{"reason", rawValue(run->reason)}, {"stage", "phase_b"}});
    const double totalMs = (end - run->totalStart) * 1000;
    PerformanceTelemetry::recordSample("problem_words_refresh.total_ms", totalMs, tags);
    if (totalMs >= slowRefreshThresholdMs) PerformanceTelemetry::increment("problem_words_refresh.slow", 1, tags);
    endRun(run);
}

}  // namespace tarnwick
