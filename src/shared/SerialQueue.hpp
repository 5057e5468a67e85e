#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "shared/ConcurrentQueue.hpp"

namespace tarnwick {

// One named worker thread running submitted work in FIFO order: the owner of
// one component's state. The thread is named after the label (cut to 15 bytes).
// Destruction runs the work already queued, then joins.
class SerialQueue {
public:
    explicit SerialQueue(std::string label) : queue_(std::move(label), 1) {}
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return queue_.label(); }

    // True when called from this queue's own thread.
    bool isCurrent() const { return queue_.isCurrent(); }

    // Queues `work` and returns at once (after `finishOnCallers`: runs it).
    void async(std::function<void()> work);

    // Runs `work` on the queue and returns its result (or rethrows its
    // exception). Called from the queue's own thread it runs inline, so a
    // component may call its own synchronous entry points.
    template <typename F>
    auto sync(F&& work) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrent() || callerRunning_.load() == std::this_thread::get_id()) return work();
        std::packaged_task<R()> task(std::forward<F>(work));
        auto result = task.get_future();
        std::function<void()> run = [&task] { task(); };
        std::unique_lock<std::mutex> turn;
        switch (submit(run, turn)) {
            case Route::thread: break;
            case Route::caller: runOnCaller(run); break;
            case Route::later: break;  // not reached: handled above
            case Route::dropped: throw std::runtime_error(label() + " was stopped for the process's exit");
        }
        return result.get();
    }

    // For a process that exits: waits up to `limit` for the work queued so
    // far, then leaves the thread idle for good and runs each later piece of
    // work at once on its caller, one at a time. Exit then tears down static
    // objects and libraries with no work of this queue running beside it.
    // Past `limit` (the thread is stuck) later work is dropped instead.
    void finishOnCallers(std::chrono::milliseconds limit);

private:
    enum class Mode { queued, onCallers, dropped };
    enum class Route { thread, caller, later, dropped };
    // Hands `work` to the thread while the mode is `queued` (or, while
    // finishing, when the thread itself queues it); keeps it for later when
    // it comes from work running on its caller; otherwise takes the callers'
    // turn into `turn` and says whether the caller runs it.
    Route submit(std::function<void()>& work, std::unique_lock<std::mutex>& turn);
    // Runs `work`, then what it queued, on the calling thread (holding the turn).
    void runOnCaller(std::function<void()>& work);

    ConcurrentQueue queue_;
    std::mutex modeMutex_;  // the mode, and handing work to the thread
    Mode mode_ = Mode::queued;
    bool queuedWhileFinishing_ = false;  // by the thread, since the last wait began
    std::deque<std::function<void()>> queuedOnCaller_;  // by work running on its caller
    std::mutex callersMutex_;  // one caller's work at a time, after the thread's last
    std::atomic<std::thread::id> callerRunning_;  // the caller running work, if any
};

}  // namespace tarnwick
