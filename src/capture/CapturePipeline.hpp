#pragma once

#include <chrono>
#include <cstdint>

#include "capture/CaptureInputDiscontinuity.hpp"
#include "capture/KeystrokeEvent.hpp"

namespace tarnwick {

// What the shutdown drain of the pipeline reports.
struct CapturePipelineDrainReport {
    std::int64_t pendingBefore = 0;
    std::int64_t pendingAfter = 0;
    std::int64_t droppedCount = 0;
    std::int64_t failedWordCount = 0;
    std::int64_t failedBurstCount = 0;
    bool didDrain = false;
    std::int64_t durationMilliseconds = 0;
};

// The capture pipeline as the capture coordinator drives it: key events in,
// typing bursts flushed, and everything accepted drained at shutdown. The
// capture processor is the program's implementation.
class CapturePipeline {
public:
    virtual ~CapturePipeline() = default;
    // From the capture's publishing queue; only queues work, never blocks.
    virtual void enqueueKeystroke(const KeystrokeEvent& event) = 0;
    // From the capture's publishing queue; only queues work, never blocks.
    virtual void handleInputDiscontinuity(CaptureInputDiscontinuity discontinuity) = 0;
    // Closes the open typing burst (asynchronously).
    virtual void requestBurstFlush() = 0;
    // Blocks until everything accepted is stored or `timeout` passed. Never
    // called on the main thread.
    virtual CapturePipelineDrainReport drainForShutdown(std::chrono::milliseconds timeout) = 0;
};

}  // namespace tarnwick
