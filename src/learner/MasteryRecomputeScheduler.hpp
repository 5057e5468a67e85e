#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "shared/SerialQueue.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;
class MasteryEngine;

// When the mastery values are recomputed: at launch, when a view that shows
// them loads, after a drill, and while the user types, once the engine's
// throttle allows (at most once a minute). Runs go one at a time on the
// queue "Tarnwick.Mastery", never on the GUI thread; each run that happened
// is announced on the main thread, so the views showing mastery follow it
// without a relaunch.
class MasteryRecomputeScheduler {
public:
    struct Dependencies {
        std::shared_ptr<DatabaseManager> database;     // required
        std::shared_ptr<const MasteryEngine> engine;  // required
        MainThreadExecutor* mainThread = nullptr;      // none: the process's executor
        // How often the periodic runs look for new typing.
        std::chrono::milliseconds tickInterval{10'000};
        // Milliseconds since 1970, which the engine's throttle counts from; none: the wall clock.
        std::function<std::int64_t()> nowMs = nullptr;
    };

    explicit MasteryRecomputeScheduler(Dependencies dependencies);
    ~MasteryRecomputeScheduler();
    MasteryRecomputeScheduler(const MasteryRecomputeScheduler&) = delete;
    MasteryRecomputeScheduler& operator=(const MasteryRecomputeScheduler&) = delete;

    // An unforced run on the queue, waited for: true when it recomputed.
    // Blocks; never on the main thread.
    bool runIfDue();
    // The same, queued; returns at once. Any thread.
    void requestIfDue();
    // What each periodic tick does: a run when keys were pressed since the
    // last run looked. Blocks; never on the main thread.
    void tick();

    // Starts the periodic ticks on a thread of their own; a second call does
    // nothing. `stop` ends them after the tick under way, without waiting
    // for it (the GUI thread may call it); the destructor waits.
    void start();
    void stop();

    // After each run that recomputed, on the main thread.
    Signal<>& recomputed() { return *recomputed_; }

private:
    bool runOnQueue();
    std::optional<std::int64_t> typingFingerprint() const;

    Dependencies dependencies_;
    MainThreadExecutor& mainThread_;
    // Shared with the posted announcements, which may outlive the scheduler.
    std::shared_ptr<Signal<>> recomputed_ = std::make_shared<Signal<>>();
    // The key presses counted when the last run looked; none before the first.
    std::optional<std::int64_t> lastFingerprint_;  // the queue's
    std::mutex tickMutex_;
    std::condition_variable_any tickWake_;
    std::jthread ticks_;
    // Last: its destructor runs the queued runs while the members above live.
    SerialQueue queue_{"Tarnwick.Mastery"};
};

}  // namespace tarnwick
