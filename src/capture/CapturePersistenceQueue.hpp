#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "capture/CaptureWriteQueue.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

class DatabaseManager;
class TaskPool;

enum class CapturePersistenceWriteKind { burst, wordEvent, attribution };

// What one write operation learned about the database: `healthy` (it
// accepted the write), `unhealthy` (the write or its transaction failed, or
// the database was not available) or `none` (nothing either way).
using CapturePersistenceDatabaseSignal = CaptureWriteQueue::Signal;

struct CapturePersistenceQueueConfiguration {
    std::int64_t capacity = 256;
    std::int64_t highWaterMark = 192;
    std::int64_t lowWaterMark = 96;
    bool operator==(const CapturePersistenceQueueConfiguration&) const = default;
};

struct CapturePersistenceQueueSnapshot {
    std::int64_t pendingWrites = 0;  // queued, plus one while a write runs
    std::int64_t capacity = 0;
    bool isOverloaded = false;
    std::int64_t rejectedWordEvents = 0;
    std::int64_t rejectedBursts = 0;
    std::int64_t rejectedDuringShutdown = 0;
    std::int64_t failedWordEvents = 0;
    std::int64_t failedBursts = 0;
    std::int64_t wordRetryAttempts = 0;
    std::int64_t estimatedRetainedBytes = 0;
    std::int64_t coalescedAttributionChecks = 0;
    bool operator==(const CapturePersistenceQueueSnapshot&) const = default;
};

// The one write path of the capture pipeline: a bounded first-in-first-out
// list of writes run one at a time by a single worker. A full list or a
// failing database puts it into overload, in which bursts are shed and word
// writes refused while the database is known to fail; a health probe checks
// the database until it answers, and the owner hears of every overload change
// so it can pause capture. Nothing here throws: every outcome is an admission
// answer, a signal to the write's completion, and counters.
//
// All state lives behind one mutex, never held across a database call or a
// callback. Entry points may be called from any thread except from inside a
// write's operation or completion.
class CapturePersistenceQueue final : public CaptureWriteQueue,
                                      public std::enable_shared_from_this<CapturePersistenceQueue> {
public:
    using Clock = std::chrono::steady_clock;

    struct PendingWrite {
        CapturePersistenceWriteKind kind = CapturePersistenceWriteKind::wordEvent;
        std::int64_t estimatedRetainedBytes = 0;
        std::int64_t retryLimit = 0;
        Operation operation;
        Completion completion;
    };

    enum class DatabaseHealthState { unconfirmed, healthy, unhealthy };

    struct HealthProbeResult {
        enum class Kind { completed, timedOut, cancelled };
        Kind kind = Kind::cancelled;
        bool healthy = false;  // of `completed`
    };

    struct Options {
        // Used by the default health check and the default attribution check.
        std::shared_ptr<DatabaseManager> db;
        CapturePersistenceQueueConfiguration configuration;
        // True when the database answers. Default: "SELECT 1" as a scheduled read.
        std::function<bool()> databaseHealthCheck;
        // The periodic drill-attribution check. Default: `runDrillAttributionCheck(*db)`.
        std::function<bool()> attributionCheck;
        std::int64_t attributionCheckInterval = 100;
        std::int64_t insightCheckInterval = 250;
        std::chrono::milliseconds healthCheckRetryInterval{100};
        std::chrono::milliseconds healthCheckTimeout{500};
        std::function<void()> onInsightDeltaThreshold;
        std::function<void(bool isOverloaded, const CapturePersistenceQueueSnapshot&)> onOverloadChanged;
        TaskPool* taskPool = nullptr;  // null: the shared pool
        // When set and several word writes are queued, the worker runs up to
        // `maximumWordBatch` of them inside one call of this function, which
        // runs its body in one transaction and returns once it committed (or
        // throws). Their completions come after the commit; a word that failed
        // inside, or every word of a batch that did not commit, is written
        // again on its own. Unset: one word per write, as a lone word always is.
        std::function<void(const std::function<void()>& body)> wordBatchTransaction;
        std::int64_t maximumWordBatch = 32;
    };

    static std::shared_ptr<CapturePersistenceQueue> create(Options options);
    ~CapturePersistenceQueue() override;
    CapturePersistenceQueue(const CapturePersistenceQueue&) = delete;
    CapturePersistenceQueue& operator=(const CapturePersistenceQueue&) = delete;

    // "SELECT 1" through the manager's scheduled read with the calling
    // thread's query intent; a failure is logged and answers false.
    // The default check also wants room on the database's disk: reads still
    // answer on a full disk, where every write would fail again.
    static std::function<bool()> defaultHealthCheck(std::shared_ptr<DatabaseManager> db);
    static constexpr std::uint64_t kMinimumFreeBytes = 1024 * 1024;
    // Whether the file system of `folder` has `kMinimumFreeBytes` free (true when it cannot tell).
    static bool hasRoomToWrite(const std::filesystem::path& folder);

    // Admits a word write that is retried once after an unhealthy signal.
    bool enqueueWordEventWrite(std::int64_t estimatedRetainedBytes, Operation operation,
                               Completion completion) override;
    // Admits a burst write; never retried.
    bool enqueueBurstWrite(std::int64_t estimatedRetainedBytes, Operation operation) override;

    CapturePersistenceQueueSnapshot snapshot() const;
    std::int64_t pendingWriteCount() const override;
    Counters counters() const override;
    DatabaseHealthState databaseHealthState() const;

    // Closes admission for good. Writes already queued still run.
    void shutdown() override;
    // Waits until nothing is pending or `timeout` passes; true when empty.
    bool drain(std::chrono::milliseconds timeout, std::chrono::milliseconds pollInterval) override;

private:
    class HealthProbeRace;
    struct WorkerAction {
        enum class Kind { write, wordBatch, healthProbe, stop };
        Kind kind = Kind::stop;
        PendingWrite write;
        std::vector<PendingWrite> batch;  // of `wordBatch`, in queue order
        std::uint64_t generation = 0;
    };

    explicit CapturePersistenceQueue(Options options);

    bool admit(PendingWrite write);
    static void workerLoop(std::weak_ptr<CapturePersistenceQueue> weak, std::stop_token stop);
    WorkerAction nextAction(bool cancelled);
    void runWrite(PendingWrite write);
    void runWordBatch(std::vector<PendingWrite> writes);
    // Runs the write's operation from `firstAttempt` until it is not unhealthy
    // or its retries are spent; gives the last signal.
    CapturePersistenceDatabaseSignal attemptWrite(PendingWrite& write, std::int64_t firstAttempt);
    CapturePersistenceDatabaseSignal runOperation(PendingWrite& write);
    void countRetryAttempt();
    void completeWrite(PendingWrite& write, CapturePersistenceDatabaseSignal signal);
    HealthProbeResult runDatabaseHealthProbe(std::uint64_t generation);
    void handleProbeResult(std::uint64_t generation, HealthProbeResult result);
    void handleProbeFinished(std::uint64_t generation);

    // --- under `mutex_`
    std::int64_t pendingLocked() const;
    CapturePersistenceQueueSnapshot snapshotLocked() const;
    void enterOverloadLocked();
    void tryLeaveOverloadLocked();
    void notifyOverloadLocked(bool isOverloaded, std::optional<double> pauseDurationMs);
    void startWorkerLocked();
    void clearProbeLocked();

    static void publishGauges(const CapturePersistenceQueueSnapshot& snapshot);

    const Options options_;
    SerialQueue overloadNotificationQueue_{"Tarnwick.CapturePersistenceQueue.OverloadNotifications"};

    // Everything below is under `mutex_`. Invariants: `runningWriteKind_` is
    // set exactly while `runningWriteCount_` > 0, and only the worker
    // (`workerRunning_`) takes writes; a probe is active only in overload.
    mutable std::mutex mutex_;
    std::deque<PendingWrite> queuedWrites_;
    std::optional<CapturePersistenceWriteKind> runningWriteKind_;
    std::int64_t runningWriteCount_ = 0;  // writes taken by the worker and not yet completed
    bool workerRunning_ = false;
    bool acceptsWrites_ = true;
    bool isOverloaded_ = false;
    DatabaseHealthState databaseHealthStateSinceOverload_ = DatabaseHealthState::unconfirmed;
    std::uint64_t healthProbeGeneration_ = 0;
    std::optional<std::uint64_t> activeHealthProbeGeneration_;
    std::shared_ptr<std::stop_source> activeHealthProbeTask_;
    std::shared_ptr<HealthProbeRace> activeHealthProbeRace_;
    bool healthProbeUnderlyingFinished_ = false;
    bool healthProbeTimedOut_ = false;
    std::optional<std::uint64_t> overloadStartedAtNanoseconds_;
    std::int64_t wordEventsSinceAttributionCheck_ = 0;
    std::int64_t wordEventsSinceInsightCheck_ = 0;
    bool attributionOutstanding_ = false;
    CapturePersistenceQueueSnapshot counters_;  // the eight counters; the rest is filled in by `snapshotLocked`
};

}  // namespace tarnwick
