#include "capture/CapturePersistenceQueue.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <system_error>
#include <thread>

#include "capture/DrillAttributionCheck.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

namespace {

double queueMillisecondsSince(std::uint64_t startTicks) {
    const std::uint64_t now = MonotonicClock::nowTicks();
    return now > startTicks ? static_cast<double>(now - startTicks) / 1e6 : 0.0;
}

}  // namespace

// The race between one health check and its time-out: the first result wins,
// the worker waits for it.
class CapturePersistenceQueue::HealthProbeRace {
public:
    void finish(HealthProbeResult result) {
        {
            std::lock_guard lock(mutex_);
            if (winner_) return;
            winner_ = result;
        }
        decided_.notify_all();
    }

    // The winner, or `timedOut` when none was decided by `deadline`.
    HealthProbeResult wait(Clock::time_point deadline) {
        {
            std::unique_lock lock(mutex_);
            if (decided_.wait_until(lock, deadline, [&] { return winner_.has_value(); })) return *winner_;
        }
        finish({HealthProbeResult::Kind::timedOut, false});
        std::lock_guard lock(mutex_);
        return *winner_;
    }

private:
    std::mutex mutex_;
    std::condition_variable decided_;
    std::optional<HealthProbeResult> winner_;
};


std::shared_ptr<CapturePersistenceQueue> CapturePersistenceQueue::create(Options options) {
    return std::shared_ptr<CapturePersistenceQueue>(new CapturePersistenceQueue(std::move(options)));
}

CapturePersistenceQueue::CapturePersistenceQueue(Options options) : options_([&] {
    if (!options.databaseHealthCheck) options.databaseHealthCheck = defaultHealthCheck(options.db);
    if (!options.attributionCheck) {
        options.attributionCheck = [db = options.db] { return db ? runDrillAttributionCheck(*db) : false; };
    }
    options.configuration.capacity = std::max<std::int64_t>(options.configuration.capacity, 1);
    return std::move(options);
}()) {
    counters_.capacity = options_.configuration.capacity;
}

CapturePersistenceQueue::~CapturePersistenceQueue() = default;

bool CapturePersistenceQueue::hasRoomToWrite(const std::filesystem::path& folder) {
    if (FaultInjection::take(FileOperation::freeSpace, folder.native())) return false;
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) return true;  // unknown: let the writes tell
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize >= kMinimumFreeBytes;
}

std::function<bool()> CapturePersistenceQueue::defaultHealthCheck(std::shared_ptr<DatabaseManager> db) {
    auto reportedFull = std::make_shared<std::atomic<bool>>(false);
    return [db = std::move(db), reportedFull] {
        try {
            if (!db) throw std::runtime_error("no database manager");
            const auto answer = db->scheduledRead("capture_persistence_queue.health_check", [](Connection& connection) {
                auto statement = connection.prepare("SELECT 1");
                return statement.step() && !statement.isNull(0) && statement.columnInt64(0) == 1;
            });
            // A full disk still answers reads: the writes would fail again.
            // Said once per spell, not at every retry of the probe.
            if (answer && !hasRoomToWrite(db->databasePath().parent_path())) {
                if (!reportedFull->exchange(true)) {
                    AppLog::error(AppLogEventID::capturePersistenceQueueDatabaseHealthProbeFailed, {},
                                  std::make_error_code(std::errc::no_space_on_device));
                }
                return false;
            }
            reportedFull->store(false);
            return answer;
        } catch (...) {
            AppLog::error(AppLogEventID::capturePersistenceQueueDatabaseHealthProbeFailed, {},
                          std::current_exception());
            return false;
        }
    };
}

// ---------------------------------------------------------------------------
// Admission

bool CapturePersistenceQueue::enqueueWordEventWrite(std::int64_t estimatedRetainedBytes, Operation operation,
                                                    Completion completion) {
    const std::uint64_t start = MonotonicClock::nowTicks();
    const bool admitted = admit({CapturePersistenceWriteKind::wordEvent, estimatedRetainedBytes, 1,
                                 std::move(operation), std::move(completion)});
    PerformanceTelemetry::recordSample("capture.persistence.enqueue_latency_ms", queueMillisecondsSince(start));
    return admitted;
}

bool CapturePersistenceQueue::enqueueBurstWrite(std::int64_t estimatedRetainedBytes, Operation operation) {
    const std::uint64_t start = MonotonicClock::nowTicks();
    const bool admitted = admit({CapturePersistenceWriteKind::burst, estimatedRetainedBytes, 0, std::move(operation),
                                 [](CapturePersistenceDatabaseSignal) {}});
    PerformanceTelemetry::recordSample("capture.persistence.enqueue_latency_ms", queueMillisecondsSince(start));
    return admitted;
}

bool CapturePersistenceQueue::admit(PendingWrite write) {
    using Kind = CapturePersistenceWriteKind;
    bool admitted = false;
    CapturePersistenceQueueSnapshot gauges;
    {
        std::lock_guard lock(mutex_);
        const std::int64_t pending = pendingLocked();
        if (!acceptsWrites_) {
            counters_.rejectedDuringShutdown += 1;
        } else if (write.kind == Kind::attribution && attributionOutstanding_) {
            counters_.coalescedAttributionChecks += 1;
            admitted = true;
        } else if (write.kind == Kind::wordEvent && isOverloaded_ &&
                   (databaseHealthStateSinceOverload_ == DatabaseHealthState::unhealthy ||
                    activeHealthProbeGeneration_)) {
            counters_.rejectedWordEvents += 1;
        } else if (write.kind == Kind::burst && isOverloaded_) {
            counters_.rejectedBursts += 1;
        } else if (pending >= options_.configuration.capacity) {
            switch (write.kind) {
                case Kind::burst: counters_.rejectedBursts += 1; break;
                case Kind::wordEvent: counters_.rejectedWordEvents += 1; break;
                case Kind::attribution: counters_.coalescedAttributionChecks += 1; break;
            }
            if (!isOverloaded_) enterOverloadLocked();
        } else {
            if (write.kind == Kind::attribution) attributionOutstanding_ = true;
            write.estimatedRetainedBytes = std::max<std::int64_t>(write.estimatedRetainedBytes, 0);
            write.retryLimit = std::max<std::int64_t>(write.retryLimit, 0);
            counters_.estimatedRetainedBytes += write.estimatedRetainedBytes;
            queuedWrites_.push_back(std::move(write));
            admitted = true;
            if (!isOverloaded_ && pendingLocked() >= options_.configuration.highWaterMark) enterOverloadLocked();
            startWorkerLocked();
        }
        gauges = snapshotLocked();
    }
    publishGauges(gauges);
    return admitted;
}

// ---------------------------------------------------------------------------
// Worker

void CapturePersistenceQueue::startWorkerLocked() {
    if (workerRunning_) return;
    workerRunning_ = true;
    TaskPool& pool = options_.taskPool ? *options_.taskPool : TaskPool::shared();
    pool.submit(TaskPriority::utility,
                [weak = weak_from_this()](std::stop_token stop) { workerLoop(weak, std::move(stop)); });
}

void CapturePersistenceQueue::workerLoop(std::weak_ptr<CapturePersistenceQueue> weak, std::stop_token stop) {
    for (;;) {
        std::chrono::milliseconds pause{0};
        {
            auto self = weak.lock();
            if (!self) return;
            WorkerAction action = self->nextAction(stop.stop_requested());
            if (action.kind == WorkerAction::Kind::stop) return;
            if (action.kind == WorkerAction::Kind::write) {
                self->runWrite(std::move(action.write));
                continue;
            }
            if (action.kind == WorkerAction::Kind::wordBatch) {
                self->runWordBatch(std::move(action.batch));
                continue;
            }
            const HealthProbeResult result = self->runDatabaseHealthProbe(action.generation);
            self->handleProbeResult(action.generation, result);
            const bool failed = result.kind == HealthProbeResult::Kind::timedOut ||
                                (result.kind == HealthProbeResult::Kind::completed && !result.healthy);
            if (failed && !stop.stop_requested()) pause = self->options_.healthCheckRetryInterval;
        }
        // The queue is not held while the worker waits.
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
}

CapturePersistenceQueue::WorkerAction CapturePersistenceQueue::nextAction(bool cancelled) {
    std::lock_guard lock(mutex_);
    WorkerAction action;
    const auto wordAhead = [&] {
        return !queuedWrites_.empty() && queuedWrites_.front().kind == CapturePersistenceWriteKind::wordEvent;
    };
    if (options_.wordBatchTransaction && wordAhead() && queuedWrites_.size() >= 2 &&
        queuedWrites_[1].kind == CapturePersistenceWriteKind::wordEvent) {
        action.kind = WorkerAction::Kind::wordBatch;
        const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(options_.maximumWordBatch, 2));
        while (wordAhead() && action.batch.size() < limit) {
            action.batch.push_back(std::move(queuedWrites_.front()));
            queuedWrites_.pop_front();
        }
        runningWriteKind_ = CapturePersistenceWriteKind::wordEvent;
        runningWriteCount_ = static_cast<std::int64_t>(action.batch.size());
    } else if (!queuedWrites_.empty()) {
        action.kind = WorkerAction::Kind::write;
        action.write = std::move(queuedWrites_.front());
        queuedWrites_.pop_front();
        runningWriteKind_ = action.write.kind;
        runningWriteCount_ = 1;
    } else if (!cancelled && acceptsWrites_ && isOverloaded_ &&
               databaseHealthStateSinceOverload_ != DatabaseHealthState::healthy && !activeHealthProbeGeneration_) {
        healthProbeGeneration_ += 1;
        activeHealthProbeGeneration_ = healthProbeGeneration_;
        activeHealthProbeTask_.reset();
        healthProbeUnderlyingFinished_ = false;
        healthProbeTimedOut_ = false;
        action.kind = WorkerAction::Kind::healthProbe;
        action.generation = healthProbeGeneration_;
    } else {
        workerRunning_ = false;
        action.kind = WorkerAction::Kind::stop;
    }
    return action;
}

void CapturePersistenceQueue::runWrite(PendingWrite write) {
    const CapturePersistenceDatabaseSignal signal = attemptWrite(write, 0);
    completeWrite(write, signal);
}

// Several queued word writes in one transaction. Nothing is completed before
// the commit: a completion is what reports a word durable.
void CapturePersistenceQueue::runWordBatch(std::vector<PendingWrite> writes) {
    std::vector<CapturePersistenceDatabaseSignal> signals(writes.size(), CapturePersistenceDatabaseSignal::unhealthy);
    bool committed = false;
    try {
        options_.wordBatchTransaction([&] {
            for (std::size_t i = 0; i < writes.size(); ++i) signals[i] = runOperation(writes[i]);
        });
        committed = true;
    } catch (const std::exception& error) {
        logCaughtError("capture_persistence_queue.word_batch", error);
        committed = false;  // none of the batch is stored: each word is written again on its own
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        PendingWrite& write = writes[i];
        CapturePersistenceDatabaseSignal signal = signals[i];
        if (!committed) {
            signal = attemptWrite(write, 0);
        } else if (signal == CapturePersistenceDatabaseSignal::unhealthy && write.retryLimit > 0) {
            countRetryAttempt();
            signal = attemptWrite(write, 1);
        }
        completeWrite(write, signal);
    }
}

CapturePersistenceDatabaseSignal CapturePersistenceQueue::runOperation(PendingWrite& write) {
    CapturePersistenceDatabaseSignal signal = CapturePersistenceDatabaseSignal::none;
    const std::uint64_t start = MonotonicClock::nowTicks();
    try {
        signal = write.operation ? write.operation() : CapturePersistenceDatabaseSignal::none;
    } catch (...) {
        // The end of a queued operation: operations fold their failures into
        // the signal; one that throws still counts as a refusal of the database.
        logCaughtError("capture_persistence_queue.operation");
        signal = CapturePersistenceDatabaseSignal::unhealthy;
    }
    PerformanceTelemetry::recordSample("capture.persistence.execution_latency_ms", queueMillisecondsSince(start));
    return signal;
}

CapturePersistenceDatabaseSignal CapturePersistenceQueue::attemptWrite(PendingWrite& write, std::int64_t firstAttempt) {
    for (std::int64_t attempt = firstAttempt;; ++attempt) {
        const CapturePersistenceDatabaseSignal signal = runOperation(write);
        if (signal != CapturePersistenceDatabaseSignal::unhealthy || attempt >= write.retryLimit) return signal;
        countRetryAttempt();
    }
}

void CapturePersistenceQueue::countRetryAttempt() {
    CapturePersistenceQueueSnapshot gauges;
    {
        std::lock_guard lock(mutex_);
        counters_.wordRetryAttempts += 1;
        gauges = snapshotLocked();
    }
    publishGauges(gauges);
}

void CapturePersistenceQueue::completeWrite(PendingWrite& write, CapturePersistenceDatabaseSignal signal) {
    using Kind = CapturePersistenceWriteKind;
    bool attributionDue = false;
    bool insightDue = false;
    CapturePersistenceQueueSnapshot gauges;
    {
        std::lock_guard lock(mutex_);
        assert(runningWriteCount_ > 0 && runningWriteKind_ && "a completion of a write the worker never took");
        runningWriteCount_ = std::max<std::int64_t>(runningWriteCount_ - 1, 0);
        if (runningWriteCount_ == 0) runningWriteKind_.reset();
        counters_.estimatedRetainedBytes =
            std::max<std::int64_t>(counters_.estimatedRetainedBytes - write.estimatedRetainedBytes, 0);
        if (write.kind == Kind::attribution) attributionOutstanding_ = false;
        switch (signal) {
            case CapturePersistenceDatabaseSignal::none: break;
            case CapturePersistenceDatabaseSignal::healthy:
                if (write.kind == Kind::wordEvent) {
                    if (++wordEventsSinceAttributionCheck_ >= options_.attributionCheckInterval) {
                        wordEventsSinceAttributionCheck_ = 0;
                        attributionDue = true;
                    }
                    if (++wordEventsSinceInsightCheck_ >= options_.insightCheckInterval) {
                        wordEventsSinceInsightCheck_ = 0;
                        insightDue = true;
                    }
                }
                if (isOverloaded_) databaseHealthStateSinceOverload_ = DatabaseHealthState::healthy;
                break;
            case CapturePersistenceDatabaseSignal::unhealthy:
                if (write.kind == Kind::burst) counters_.failedBursts += 1;
                if (write.kind == Kind::wordEvent) counters_.failedWordEvents += 1;
                if (!isOverloaded_) enterOverloadLocked();
                databaseHealthStateSinceOverload_ = DatabaseHealthState::unhealthy;
                break;
        }
        if (isOverloaded_) tryLeaveOverloadLocked();
        gauges = snapshotLocked();
    }
    publishGauges(gauges);

    if (attributionDue) {
        const std::uint64_t start = MonotonicClock::nowTicks();
        admit({Kind::attribution, 0, 0,
               [check = options_.attributionCheck] {
                   return check() ? CapturePersistenceDatabaseSignal::healthy
                                  : CapturePersistenceDatabaseSignal::unhealthy;
               },
               [](CapturePersistenceDatabaseSignal) {}});
        PerformanceTelemetry::recordSample("capture.persistence.enqueue_latency_ms", queueMillisecondsSince(start));
    }
    if (insightDue && options_.onInsightDeltaThreshold) options_.onInsightDeltaThreshold();
    if (write.completion) write.completion(signal);
}

// ---------------------------------------------------------------------------
// Overload

void CapturePersistenceQueue::enterOverloadLocked() {
    isOverloaded_ = true;
    databaseHealthStateSinceOverload_ = DatabaseHealthState::unconfirmed;
    overloadStartedAtNanoseconds_ = MonotonicClock::nowTicks();
    notifyOverloadLocked(true, std::nullopt);
}

void CapturePersistenceQueue::tryLeaveOverloadLocked() {
    if (!isOverloaded_ || databaseHealthStateSinceOverload_ != DatabaseHealthState::healthy ||
        pendingLocked() > options_.configuration.lowWaterMark) {
        return;
    }
    isOverloaded_ = false;
    std::optional<double> pause;
    if (overloadStartedAtNanoseconds_) {
        const std::uint64_t now = MonotonicClock::nowTicks();
        pause = now > *overloadStartedAtNanoseconds_
                    ? static_cast<double>(now - *overloadStartedAtNanoseconds_) / 1'000'000.0
                    : 0.0;
    }
    overloadStartedAtNanoseconds_.reset();
    notifyOverloadLocked(false, pause);
}

// Posted while the state is still locked, so notifications keep the order of
// the changes; the job holds only copies, never the queue.
void CapturePersistenceQueue::notifyOverloadLocked(bool isOverloaded, std::optional<double> pauseDurationMs) {
    overloadNotificationQueue_.async([snapshot = snapshotLocked(), isOverloaded, pauseDurationMs,
                                      callback = options_.onOverloadChanged] {
        const char* name =
            isOverloaded ? "capture.persistence.overload_entered" : "capture.persistence.overload_recovered";
        PerformanceTelemetry::increment(name, 1);
        PerformanceTelemetry::recordEvent(name, {{"depth", std::to_string(snapshot.pendingWrites)},
                                                 {"capacity", std::to_string(snapshot.capacity)}});
        if (pauseDurationMs) {
            PerformanceTelemetry::recordSample("capture.persistence.overload_pause_duration_ms", *pauseDurationMs);
        }
        if (callback) callback(isOverloaded, snapshot);
    });
}

// ---------------------------------------------------------------------------
// Health probe

CapturePersistenceQueue::HealthProbeResult CapturePersistenceQueue::runDatabaseHealthProbe(std::uint64_t generation) {
    auto race = std::make_shared<HealthProbeRace>();
    auto task = std::make_shared<std::stop_source>();
    // A thread of its own: a hung check must not hold a thread of the pool
    // the worker runs on, and the worker waits for it only until the time-out.
    std::thread([weak = weak_from_this(), race, check = options_.databaseHealthCheck, generation] {
        bool healthy = false;
        try {
            healthy = check();
        } catch (...) {
            AppLog::error(AppLogEventID::capturePersistenceQueueDatabaseHealthProbeFailed, {},
                          std::current_exception());
        }
        race->finish({HealthProbeResult::Kind::completed, healthy});
        if (auto self = weak.lock()) self->handleProbeFinished(generation);
    }).detach();

    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        if (acceptsWrites_ && activeHealthProbeGeneration_ == generation) {
            accepted = true;
            activeHealthProbeTask_ = task;
            activeHealthProbeRace_ = race;
        }
    }
    if (!accepted) {
        task->request_stop();
        race->finish({HealthProbeResult::Kind::cancelled, false});
    }
    return race->wait(Clock::now() + options_.healthCheckTimeout);
}

void CapturePersistenceQueue::handleProbeResult(std::uint64_t generation, HealthProbeResult result) {
    CapturePersistenceQueueSnapshot gauges;
    {
        std::lock_guard lock(mutex_);
        if (!acceptsWrites_ || activeHealthProbeGeneration_ != generation || !isOverloaded_) return;
        switch (result.kind) {
            case HealthProbeResult::Kind::timedOut:
                databaseHealthStateSinceOverload_ = DatabaseHealthState::unhealthy;
                // The hung check stays in flight until it really returns, so
                // no second probe piles onto the database.
                if (healthProbeUnderlyingFinished_) {
                    clearProbeLocked();
                } else {
                    healthProbeTimedOut_ = true;
                }
                break;
            case HealthProbeResult::Kind::cancelled: clearProbeLocked(); break;
            case HealthProbeResult::Kind::completed:
                clearProbeLocked();
                databaseHealthStateSinceOverload_ =
                    result.healthy ? DatabaseHealthState::healthy : DatabaseHealthState::unhealthy;
                tryLeaveOverloadLocked();
                break;
        }
        gauges = snapshotLocked();
    }
    publishGauges(gauges);
}

void CapturePersistenceQueue::handleProbeFinished(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (!acceptsWrites_ || activeHealthProbeGeneration_ != generation) return;
    healthProbeUnderlyingFinished_ = true;
    if (healthProbeTimedOut_) {
        clearProbeLocked();
        startWorkerLocked();
    }
}

void CapturePersistenceQueue::clearProbeLocked() {
    activeHealthProbeGeneration_.reset();
    activeHealthProbeTask_.reset();
    activeHealthProbeRace_.reset();
    healthProbeUnderlyingFinished_ = false;
    healthProbeTimedOut_ = false;
}

// ---------------------------------------------------------------------------
// Lifecycle and inspection

void CapturePersistenceQueue::shutdown() {
    std::shared_ptr<HealthProbeRace> race;
    std::shared_ptr<std::stop_source> task;
    {
        std::lock_guard lock(mutex_);
        acceptsWrites_ = false;
        healthProbeGeneration_ += 1;
        activeHealthProbeGeneration_.reset();
        race = std::move(activeHealthProbeRace_);
        task = std::move(activeHealthProbeTask_);
        activeHealthProbeRace_.reset();
        activeHealthProbeTask_.reset();
        healthProbeUnderlyingFinished_ = false;
        healthProbeTimedOut_ = false;
    }
    if (race) race->finish({HealthProbeResult::Kind::cancelled, false});
    if (task) task->request_stop();
}

bool CapturePersistenceQueue::drain(std::chrono::milliseconds timeout, std::chrono::milliseconds pollInterval) {
    const std::uint64_t start = MonotonicClock::nowTicks();
    const auto deadline = Clock::now() + timeout;
    std::int64_t pending = pendingWriteCount();
    while (pending >= 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(pollInterval);
        pending = pendingWriteCount();
    }
    PerformanceTelemetry::recordSample("capture.persistence.drain_latency_ms", queueMillisecondsSince(start));
    return pending == 0;
}

CapturePersistenceQueueSnapshot CapturePersistenceQueue::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshotLocked();
}

std::int64_t CapturePersistenceQueue::pendingWriteCount() const {
    std::lock_guard lock(mutex_);
    return pendingLocked();
}

CaptureWriteQueue::Counters CapturePersistenceQueue::counters() const {
    const auto s = snapshot();
    return {s.rejectedWordEvents, s.rejectedBursts, s.rejectedDuringShutdown, s.failedWordEvents, s.failedBursts};
}

CapturePersistenceQueue::DatabaseHealthState CapturePersistenceQueue::databaseHealthState() const {
    std::lock_guard lock(mutex_);
    return databaseHealthStateSinceOverload_;
}

std::int64_t CapturePersistenceQueue::pendingLocked() const {
    return static_cast<std::int64_t>(queuedWrites_.size()) + runningWriteCount_;
}

CapturePersistenceQueueSnapshot CapturePersistenceQueue::snapshotLocked() const {
    CapturePersistenceQueueSnapshot snapshot = counters_;
    snapshot.pendingWrites = pendingLocked();
    snapshot.capacity = options_.configuration.capacity;
    snapshot.isOverloaded = isOverloaded_;
    return snapshot;
}

void CapturePersistenceQueue::publishGauges(const CapturePersistenceQueueSnapshot& s) {
    PerformanceTelemetry::setGauge("capture.persistence.depth", static_cast<double>(s.pendingWrites));
    PerformanceTelemetry::setGauge("capture.persistence.overloaded", s.isOverloaded ? 1.0 : 0.0);
    PerformanceTelemetry::setGauge("capture.persistence.rejected_word_events",
                                   static_cast<double>(s.rejectedWordEvents));
    PerformanceTelemetry::setGauge("capture.persistence.rejected_bursts", static_cast<double>(s.rejectedBursts));
    PerformanceTelemetry::setGauge("capture.persistence.attribution_coalesced",
                                   static_cast<double>(s.coalescedAttributionChecks));
    PerformanceTelemetry::setGauge("capture.persistence.failed_word_events", static_cast<double>(s.failedWordEvents));
    PerformanceTelemetry::setGauge("capture.persistence.failed_bursts", static_cast<double>(s.failedBursts));
    PerformanceTelemetry::setGauge("capture.persistence.retained_bytes_estimate",
                                   static_cast<double>(s.estimatedRetainedBytes));
}

}  // namespace tarnwick
