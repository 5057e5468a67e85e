#include "capture/CaptureTimer.hpp"

#include <algorithm>

#include "shared/SerialQueue.hpp"

namespace tarnwick {

CaptureTimer::CaptureTimer() : thread_([this] { run(); }) {}

CaptureTimer::~CaptureTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

CaptureTimer& CaptureTimer::shared() {
    static CaptureTimer timer;
    return timer;
}

CaptureTimer::Token CaptureTimer::schedule(double delaySeconds, std::function<void()> work) {
    const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(delaySeconds, 0.0)));
    Token token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        pending_.emplace(Clock::now() + delay, std::make_pair(token, std::move(work)));
    }
    wake_.notify_all();
    return token;
}

bool CaptureTimer::cancel(Token token) {
    std::function<void()> dropped;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second.first == token) {
            dropped = std::move(it->second.second);
            pending_.erase(it);
            return true;
        }
    }
    return false;
}

void CaptureTimer::run() {
    setCurrentThreadName("Tarnwick.CaptureTimer");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = pending_.begin()->first;
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        auto work = std::move(pending_.begin()->second.second);
        pending_.erase(pending_.begin());
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
    }
}

}  // namespace tarnwick
