#include "shared/SerialQueue.hpp"

#include <cassert>
#include <memory>

namespace tarnwick {

SerialQueue::~SerialQueue() {
    assert(!isCurrent() && "a SerialQueue cannot be destroyed from its own work");
}

void SerialQueue::async(std::function<void()> work) {
    std::unique_lock<std::mutex> turn;
    if (submit(work, turn) == Route::caller) runOnCaller(work);
}

void SerialQueue::runOnCaller(std::function<void()>& work) {
    callerRunning_.store(std::this_thread::get_id());
    for (std::function<void()> next = std::move(work); next;) {
        try {
            next();
        } catch (...) {
            // The work's end, on its caller's thread: reported as the thread reports it.
            reportEscapedWorkError(std::current_exception());
        }
        std::lock_guard lock(modeMutex_);
        next = nullptr;
        if (!queuedOnCaller_.empty()) {
            next = std::move(queuedOnCaller_.front());
            queuedOnCaller_.pop_front();
        }
    }
    callerRunning_.store(std::thread::id());
}

SerialQueue::Route SerialQueue::submit(std::function<void()>& work, std::unique_lock<std::mutex>& turn) {
    {
        std::lock_guard lock(modeMutex_);
        const bool finishing = mode_ == Mode::onCallers && isCurrent();
        if (mode_ == Mode::queued || finishing) {
            queue_.async(std::move(work));
            queuedWhileFinishing_ = queuedWhileFinishing_ || finishing;
            return Route::thread;
        }
        if (callerRunning_.load() == std::this_thread::get_id()) {
            queuedOnCaller_.push_back(std::move(work));
            return Route::later;
        }
    }
    // `finishOnCallers` holds the turn until the thread's last work is done.
    turn = std::unique_lock(callersMutex_);
    std::lock_guard lock(modeMutex_);
    return mode_ == Mode::onCallers ? Route::caller : Route::dropped;
}

void SerialQueue::finishOnCallers(std::chrono::milliseconds limit) {
    if (isCurrent()) return;  // it cannot wait for itself
    std::lock_guard turn(callersMutex_);
    {
        std::lock_guard lock(modeMutex_);
        if (mode_ != Mode::queued) return;
        mode_ = Mode::onCallers;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Until the thread's last work is done, work it queued itself included.
    for (;;) {
        auto finished = std::make_shared<std::promise<void>>();
        auto done = finished->get_future();
        {
            std::lock_guard lock(modeMutex_);
            queuedWhileFinishing_ = false;
            queue_.async([finished] { finished->set_value(); });
        }
        const bool inTime = done.wait_until(deadline) == std::future_status::ready;
        std::lock_guard lock(modeMutex_);
        if (!inTime) {
            mode_ = Mode::dropped;
            return;
        }
        if (!queuedWhileFinishing_) return;
    }
}

}  // namespace tarnwick
