#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "capture/CapturePipeline.hpp"

namespace tarnwick::test {

// Records what it is handed; its shutdown drain finishes at once.
class RecordingPipeline final : public CapturePipeline {
public:
    void enqueueKeystroke(const KeystrokeEvent& event) override {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    void handleInputDiscontinuity(CaptureInputDiscontinuity kind) override {
        std::lock_guard lock(mutex);
        discontinuities.push_back(kind);
    }
    void requestBurstFlush() override { ++burstFlushes; }
    CapturePipelineDrainReport drainForShutdown(std::chrono::milliseconds timeout) override {
        drainTimeout = timeout;
        if (onDrain) onDrain();
        CapturePipelineDrainReport report;
        report.didDrain = true;
        report.pendingBefore = 2;
        return report;
    }

    std::mutex mutex;
    std::vector<KeystrokeEvent> events;
    std::vector<CaptureInputDiscontinuity> discontinuities;
    std::atomic<int> burstFlushes{0};
    std::chrono::milliseconds drainTimeout{0};
    std::function<void()> onDrain;  // runs inside the drain, off the main thread
};

}  // namespace tarnwick::test
