#include "models/db/DelayedQueue.hpp"

#include "diagnostics/CaughtError.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

DelayedQueue::DelayedQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

DelayedQueue::~DelayedQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

DelayedQueue& DelayedQueue::shared() {
    // Never destroyed: timers may still be armed while static objects go away.
    static auto* queue = new DelayedQueue("Tarnwick.Delayed");
    return *queue;
}

DelayedQueue::Id DelayedQueue::schedule(Clock::time_point due, std::function<void()> work) {
    Id id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        pending_.emplace(std::make_pair(due, id), std::move(work));
    }
    changed_.notify_all();
    return id;
}

bool DelayedQueue::cancel(Id id) {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->first.second == id) {
            pending_.erase(it);
            return true;
        }
    }
    return false;
}

void DelayedQueue::run() {
    setCurrentThreadName(label_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = pending_.begin();
        if (Clock::now() < first->first.first) {
            changed_.wait_until(lock, first->first.first);
            continue;
        }
        auto work = std::move(first->second);
        pending_.erase(first);
        lock.unlock();
        try {
            work();
        } catch (...) {
            // The thread's end: scheduled work owns its errors, and one that escapes is traced here.
            logCaughtError("delayed_queue.work");
        }
        lock.lock();
    }
}

}  // namespace tarnwick
