#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tarnwick {

// What the capture processor needs of the bounded capture persistence queue:
// admission of word and burst writes, and the shutdown drain. Every entry point
// may be called from any thread and only does bookkeeping, except `drain`.
class CaptureWriteQueue {
public:
    // What one write learned about the database; the cases of the persistence
    // queue's database signal, in its order.
    enum class Signal { healthy, unhealthy, none };
    using Operation = std::function<Signal()>;
    using Completion = std::function<void(Signal)>;

    // The refusal and failure counters of the queue's snapshot.
    struct Counters {
        std::int64_t rejectedWordEvents = 0;
        std::int64_t rejectedBursts = 0;
        std::int64_t rejectedDuringShutdown = 0;
        std::int64_t failedWordEvents = 0;
        std::int64_t failedBursts = 0;
    };

    virtual ~CaptureWriteQueue() = default;

    // A word write, retried once; `completion` gets its final signal. False
    // when refused (the completion is then never called).
    virtual bool enqueueWordEventWrite(std::int64_t estimatedRetainedBytes, Operation operation,
                                       Completion completion) = 0;
    // A burst write, never retried. False when refused.
    virtual bool enqueueBurstWrite(std::int64_t estimatedRetainedBytes, Operation operation) = 0;
    // Refuses every later write; admitted writes still run.
    virtual void shutdown() = 0;
    // Queued writes plus the running one.
    virtual std::int64_t pendingWriteCount() const = 0;
    // Blocks until nothing is pending or `timeout` passed; true when emptied.
    virtual bool drain(std::chrono::milliseconds timeout, std::chrono::milliseconds pollInterval) = 0;
    virtual Counters counters() const = 0;
};

}  // namespace tarnwick
