#include "app/InsightsStore.hpp"

#include <algorithm>
#include <cmath>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabRefreshLogName.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "shared/CancellationError.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick {

namespace {

constexpr const char* kObservationID = "insights.refresh";
constexpr double kObservationInterval = 0.8;  // seconds between delivered changes
// Seconds from 1970 to 2001-01-01, the reference of the queue's enqueue times.
constexpr double kReferenceDateOffset = 978307200.0;

LockedBox<std::optional<double>>& fingerprintEvaluationMs() {
    static LockedBox<std::optional<double>> box;
    return box;
}

}  // namespace

const ObservationSpec<std::int64_t>& InsightsStore::changeObservationSpec() {
    static const auto spec = ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval, [](Connection& db) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto value = makeInsightsChangeFingerprint(db);
        fingerprintEvaluationMs().set(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        return value;
    });
    return spec;
}

std::optional<double> InsightsStore::lastFingerprintEvaluationMs() { return fingerprintEvaluationMs().get(); }

std::shared_ptr<InsightsStore> InsightsStore::create(Dependencies dependencies) {
    return std::shared_ptr<InsightsStore>(new InsightsStore(std::move(dependencies)));
}

InsightsStore::InsightsStore(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      mainThread_(deps_.mainThread ? *deps_.mainThread : MainThreadExecutor::current()) {
    if (!deps_.snapshotLoader) {
        deps_.snapshotLoader = [db = deps_.db](const std::string& layoutID, Clock::time_point now) {
            return db ? loadInsightsSnapshot(*db, layoutID, now) : Snapshot{{}, std::nullopt, layoutID, now};
        };
    }
    if (!deps_.now) deps_.now = [] { return Clock::now(); };
    if (!deps_.runLoad) {
        deps_.runLoad = [](TaskPriority priority, std::function<void()> work) {
            TaskPool::shared().submit(priority, std::move(work));
        };
    }
    if (!deps_.startObservation) {
        deps_.startObservation = [db = deps_.db](std::function<void()> onChange) {
            if (!db) return ObservationHandle();
            return db->startObservation<std::int64_t>(changeObservationSpec(),
                                                      [onChange = std::move(onChange)](std::int64_t) { onChange(); });
        };
    }
    // The engine belongs to the store and never runs a step after it is gone.
    auto configuration = insightsRefreshConfiguration();
    configuration.turns = deps_.refreshTurns;
    configuration.takesTurn = [](const RefreshWorkItem<RefreshReason>& item) {
        return item.request == RefreshReason::dbChange;
    };
    engine_ = std::make_unique<RefreshEngine<RefreshReason>>(
        std::move(configuration),
        [this](const RefreshWorkItem<RefreshReason>& item, std::stop_token stop, std::function<void()> done) {
            refresh(item.request, std::move(stop), std::move(done));
        },
        std::function<void(int)>{}, &mainThread_);
}

InsightsStore::~InsightsStore() {
    if (observation_) observation_->cancel();
    if (deps_.delayTimer) deps_.delayTimer->cancel();
}

void InsightsStore::start() {
    isStopped_ = false;
    isActive_ = true;
    if (!hasStarted_) {
        hasStarted_ = true;
        std::weak_ptr<InsightsStore> weak = weak_from_this();
        observation_ = deps_.startObservation([weak, &executor = mainThread_] {
            executor.post([weak] {
                if (auto self = weak.lock()) self->handleDatabaseChange();
            });
        });
        if (!snapshot_) {
            mainThread_.post([weak] {
                if (auto self = weak.lock()) self->requestRefresh(RefreshReason::initial);
            });
        }
    }
    changed.emit();
}

void InsightsStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    isActive_ = false;
    hasStarted_ = false;
    if (observation_) {
        observation_->cancel();
        observation_.reset();
    }
    if (deps_.delayTimer) deps_.delayTimer->cancel();
    delayedDbRefreshScheduled_ = false;
    pendingDbRefresh_ = false;
    engine_->stop();
    isLoading_ = false;
    changed.emit();
}

void InsightsStore::setActive(bool active) {
    if (isActive_ == active) return;
    isActive_ = active;
    changed.emit();
}

void InsightsStore::handleDatabaseChange() {
    // Changes while the tab is off screen are not remembered.
    if (isActive_) requestRefresh(RefreshReason::dbChange);
}

double InsightsStore::secondsSinceLastRefresh() const {
    return std::chrono::duration<double>(deps_.now() - *lastRefreshAt_).count();
}

void InsightsStore::requestRefresh(RefreshReason reason) {
    if (isStopped_) return;
    const std::string layout = deps_.currentLayoutID();
    if (snapshot_ && snapshot_->layoutID != layout) {
        // Never show another layout's cards, not even until the next load.
        snapshot_.reset();
        insightCards_.clear();
        energyMap_.reset();
        changed.emit();
        // A database change would find no snapshot and load nothing: load
        // the new layout's now instead of leaving the placeholders up.
        if (reason == RefreshReason::dbChange) reason = RefreshReason::initial;
    }
    switch (reason) {
        case RefreshReason::dbChange:
            if (!snapshot_) return;
            if (lastRefreshAt_) {
                const double elapsed = secondsSinceLastRefresh();
                if (elapsed < kMinDbRefreshInterval) {
                    scheduleDelayedDbRefresh(std::max(kMinDbRefreshInterval - elapsed, 0.0));
                    return;
                }
            }
            break;
        case RefreshReason::foreground:
            if (snapshot_ && lastRefreshAt_ && secondsSinceLastRefresh() < kMinForegroundRefreshInterval) return;
            break;
        case RefreshReason::initial:
        case RefreshReason::manual:
        case RefreshReason::masteryRecompute:
        case RefreshReason::targetGraduated: break;
    }
    enqueue(reason);
}

void InsightsStore::enqueue(RefreshReason reason) {
    const double enqueuedAt =
        std::chrono::duration<double>(deps_.now().time_since_epoch()).count() - kReferenceDateOffset;
    engine_->enqueue(engine_->makeWorkItem(reason, enqueuedAt));
}

void InsightsStore::scheduleDelayedDbRefresh(double delaySeconds) {
    if (isStopped_) return;
    pendingDbRefresh_ = true;
    // One deferral at a time: a later change neither adds one nor pushes it back.
    if (delayedDbRefreshScheduled_) return;
    delayedDbRefreshScheduled_ = true;
    deps_.delayTimer->schedule(std::max(delaySeconds, 0.0), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->delayedDbRefreshFired();
    });
}

void InsightsStore::delayedDbRefreshFired() {
    delayedDbRefreshScheduled_ = false;
    if (isStopped_) {
        pendingDbRefresh_ = false;
        return;
    }
    if (!pendingDbRefresh_) return;
    pendingDbRefresh_ = false;
    enqueue(RefreshReason::dbChange);
}

std::int64_t InsightsStore::elapsedMs(Clock::time_point t0) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deps_.now() - t0).count();
}

void InsightsStore::setLoading(bool loading) {
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    changed.emit();
}

void InsightsStore::refresh(RefreshReason reason, std::stop_token stop, std::function<void()> done) {
    if (isStopped_) {
        done();
        return;
    }
    isLoading_ = true;
    lastErrorMessage_.reset();
    changed.emit();
    const std::string layout = deps_.currentLayoutID();
    const auto t0 = deps_.now();
    const bool fromChange = reason == RefreshReason::dbChange;
    const auto intent = fromChange ? DatabaseQueryIntent::background : DatabaseQueryIntent::foreground;
    deps_.runLoad(fromChange ? TaskPriority::utility : TaskPriority::userInitiated,
                  [weak = weak_from_this(), loader = deps_.snapshotLoader, now = deps_.now,
                   &executor = mainThread_, layout, intent, reason, t0, stop, done = std::move(done)]() mutable {
                      std::optional<Snapshot> snapshot;
                      std::exception_ptr error;
                      if (stop.stop_requested()) {
                          error = std::make_exception_ptr(CancellationError());
                      } else {
                          try {
                              ScopedDatabaseQueryIntent scope(intent);
                              snapshot = loader(layout, now());
                          } catch (...) {
                              error = std::current_exception();
                          }
                      }
                      executor.post([weak, reason, layout, t0, snapshot = std::move(snapshot), error, stop,
                                     done = std::move(done)]() mutable {
                          if (auto self = weak.lock())
                              self->finishLoad(reason, layout, t0, std::move(snapshot), error, stop);
                          done();
                      });
                  });
}

void InsightsStore::finishLoad(RefreshReason reason, const std::string& layout, Clock::time_point t0,
                               std::optional<Snapshot> snapshot,
                               std::exception_ptr error, std::stop_token stop) {
    const std::string reasonTag(rawValue(reason));
    using Key = AppLog::FieldKey;
    const AppLog::Field reasonField = AppLog::Field::name(Key::reason, appLogName(reason));
    const auto durationField = [&] { return AppLog::Field::integer(Key::totalMilliseconds, elapsedMs(t0)); };
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            AppLog::info(AppLog::EventID::insightsTabInsightsRefreshCancelledReasonTotalMs,
                         {reasonField, durationField()});
        } catch (const std::exception& failure) {
            if (!isStopped_) {
                lastErrorMessage_ = failure.what();
                PerformanceTelemetry::increment("insights_refresh.failed", 1, {{"reason", reasonTag}});
                AppLog::error(AppLog::EventID::insightsTabInsightsRefreshFailedReason, {reasonField}, failure);
            }
        } catch (...) {
            if (!isStopped_) {
                lastErrorMessage_ = "The insights could not be loaded.";
                PerformanceTelemetry::increment("insights_refresh.failed", 1, {{"reason", reasonTag}});
                AppLog::error(AppLog::EventID::insightsTabInsightsRefreshFailedReason, {reasonField}, error);
            }
        }
        isLoading_ = false;
        changed.emit();
        return;
    }
    if (stop.stop_requested() || isStopped_) {
        AppLog::info(AppLog::EventID::insightsTabInsightsRefreshDiscardedReasonCancelledStoppedTotalMs,
                     {reasonField, durationField()});
        setLoading(false);
        return;
    }
    if (layout != deps_.currentLayoutID()) {
        // Loaded for the layout in use when it started: never shown once
        // another one is in use. The new layout's own load follows.
        AppLog::info(AppLog::EventID::insightsTabInsightsRefreshDiscardedReasonCancelledStoppedTotalMs,
                     {reasonField, durationField()});
        setLoading(false);
        requestRefresh(RefreshReason::manual);
        return;
    }
    snapshot_ = std::move(snapshot);
    insightCards_ = snapshot_->insightCards;
    energyMap_ = snapshot_->energyMap;
    lastRefreshAt_ = deps_.now();
    const double totalMs = std::chrono::duration<double, std::milli>(deps_.now() - t0).count();
    PerformanceTelemetry::recordSample("insights_refresh.total_ms", totalMs, {{"reason", reasonTag}});
    AppLog::info(AppLog::EventID::insightsTabInsightsRefreshReasonTotalMsCards,
                 {reasonField, AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)),
                  AppLog::Field::integer(Key::cards, std::int64_t(insightCards_.size()))});
    if (totalMs >= kSlowRefreshThresholdMs) {
        AppLog::error(AppLog::EventID::insightsTabInsightsRefreshSlowTotalMsReason,
                      {AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)), reasonField});
        PerformanceTelemetry::increment("insights_refresh.slow", 1, {{"reason", reasonTag}});
    }
    isLoading_ = false;
    changed.emit();
}

}  // namespace tarnwick
