#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "capture/CaptureInputDiscontinuity.hpp"
#include "capture/CapturePipeline.hpp"
#include "capture/CaptureWriteQueue.hpp"
#include "capture/KeystrokeEvent.hpp"
#include "capture/WordLifecycleFSM.hpp"
#include "capture/WordPersistencePayload.hpp"
#include "classification/ClassificationPipeline.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class ActiveWindowMonitor;
class DatabaseManager;
class Preferences;
class SessionBoundaryTimeSource;
class SessionBoundaryTimerToken;
struct TypingBurst;

// The single consumer of captured key events. Serialises key events and input
// discontinuities on its processing queue, feeds the word state machine, keeps
// typing bursts, rotates the word session after idle time and focus changes,
// writes finished words through the persistence queue and hands stored words
// to classification in word order.
class CaptureProcessor final : public CapturePipeline, public std::enable_shared_from_this<CaptureProcessor> {
public:
    // (application id, word) -> typing domain; callable from any thread.
    using DomainClassifierHook = std::function<std::string(const std::optional<std::string>& appBundleId,
                                                           const std::string& word)>;

    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;                  // required
        std::shared_ptr<CaptureWriteQueue> persistenceQueue;  // required
        WordWrite wordWrite;                                  // required
        DomainClassifierHook domainClassifierHook;            // required
        ClassificationPipeline::ErrorTypeStatistics errorTypeStatistics;  // required
        SessionBoundaryTimeSource* timers = nullptr;          // required: idle timer and wall clock
        ActiveWindowMonitor* windows = nullptr;               // none: no focus-change rotation
        std::function<std::uint64_t()> nowTicks;              // monotonic ticks; defaults to the system's
        // The pipeline's own settings (defaults: the error classifier and the
        // stored kill switch); its database and counters come from above.
        ClassificationPipeline::Classify classify;
        std::function<bool()> isClassificationFinalizeDisabled;
    };

    static constexpr std::int64_t kSessionIdleThresholdMs = 30000;
    static constexpr double kBurstGapMs = 5000.0;
    static constexpr std::int64_t kMinimumBurstCharacters = 10;
    static constexpr double kMaximumBurstWpm = 250.0;
    static constexpr std::int64_t kBurstWriteBytes = 64;
    static constexpr std::size_t kMaximumStoredWordLength = 45;

    // Reasons of an interruption of the input.
    enum class Interruption : std::uint8_t {
        idleTimer = 0,
        focusedWindowChanged = 1,
        applicationActivated = 2,
        applicationTerminating = 3,
    };

    static std::shared_ptr<CaptureProcessor> create(Dependencies dependencies);
    ~CaptureProcessor() override;
    CaptureProcessor(const CaptureProcessor&) = delete;
    CaptureProcessor& operator=(const CaptureProcessor&) = delete;

    // CapturePipeline: each only queues work on the processing queue.
    void enqueueKeystroke(const KeystrokeEvent& event) override;
    void handleInputDiscontinuity(CaptureInputDiscontinuity discontinuity) override;
    void requestBurstFlush() override;
    // Stops input for good, writes the open burst, gives the persistence queue
    // `timeout` to empty and the final classification flush what is left of
    // it. Blocks; never call it on the main thread or the processing queue.
    CapturePipelineDrainReport drainForShutdown(std::chrono::milliseconds timeout) override;

    // Rotates the word session on the processing queue (any reason).
    void dispatchInterruption(Interruption reason);

    // Appends `body` to the one ordered chain through which every call into
    // classification passes; the future is ready once the body ran.
    std::shared_future<void> appendPipelineHandoff(std::function<void()> body);
    // True when `task` finished within `timeout`; false at once for a timeout
    // that is not positive.
    static bool awaitCompletion(const std::shared_future<void>& task, std::chrono::milliseconds timeout);

    // Runs `work` on the processing queue and waits for it (tests, shutdown).
    void syncOnProcessingQueue(const std::function<void()>& work);

    // The capture preferences as PrivacySettings reads them: absent reads as
    // on, a value of another type as off.
    static bool readCaptureEnabledPreference(const Preferences& preferences);
    static bool readReplayPersistenceEnabledPreference(const Preferences& preferences);

    ClassificationPipeline& classificationPipeline() { return *classificationPipeline_; }

private:
    explicit CaptureProcessor(Dependencies dependencies);
    void installObservers();

    // Key events reach the processing queue in groups: the first event of a
    // group posts one task, and events that follow before it runs join it.
    // Every other post closes the open group first, so order is kept.
    using KeyGroup = std::vector<KeystrokeEvent>;
    void postOnProcessingQueue(std::function<void()> work);
    void runKeyGroup(const std::shared_ptr<KeyGroup>& group);

    // On the processing queue.
    void handleKeystroke(const KeystrokeEvent& event);
    void handleDiscontinuity(CaptureInputDiscontinuity discontinuity);
    void armIdleTimer();
    void scheduleIdleTimer(std::int64_t delayMs);
    void updateTypingBurst(const KeystrokeEvent& event);
    void flushTypingBurst();
    void handleWordResult(const WordResult& result);
    // `appendPipelineHandoff` for a caller that does not wait for the body.
    void appendDetachedHandoff(std::function<void()> body);
    using HandoffGroup = std::vector<std::function<void()>>;
    void postHandoff(std::function<void()> task);
    void stopAcceptingInput();

    static bool isBurstCharacter(const KeystrokeEvent& event);
    CaptureWriteQueue::Signal writeBurst(const TypingBurst& burst);

    Dependencies deps_;
    std::shared_ptr<ClassificationPipeline> classificationPipeline_;
    std::stop_source teardown_;              // releases hand-off bodies waiting for a write
    std::atomic<bool> isTornDown_{false};    // queued work and callbacks then do nothing

    // Owned by the processing queue.
    WordLifecycleFSM fsm_;
    ScopedConnection wordResultSubscription_;
    std::unique_ptr<SessionBoundaryTimerToken> idleTimer_;
    std::uint64_t idleTimerGeneration_ = 0;  // a firing of an older arming is ignored
    std::uint64_t idleStretchStartTicks_ = 0;  // the last key-down (or the start)
    std::optional<std::uint64_t> burstStartMach_;
    std::int64_t burstCharCount_ = 0;
    std::uint64_t lastKeystrokeMach_ = 0;  // 0: no key-down yet
    std::optional<std::string> burstInputSourceID_;
    bool acceptsInputEvents_ = true;

    ScopedConnection windowSubscription_;

    // Filled by any thread, taken by the queue's task; each under its own lock.
    std::mutex keyGroupMutex_;
    std::shared_ptr<KeyGroup> openKeyGroup_;  // under `keyGroupMutex_`; the group its task has not taken yet
    std::mutex handoffGroupMutex_;
    std::shared_ptr<HandoffGroup> openHandoffGroup_;  // under `handoffGroupMutex_`

    // Declared last so that they are joined first, while everything above lives.
    std::unique_ptr<SerialQueue> handoffQueue_;     // "Tarnwick.CapturePipelineHandoff": the chain
    std::unique_ptr<SerialQueue> processingQueue_;  // "Tarnwick.CaptureProcessor"
};

}  // namespace tarnwick
