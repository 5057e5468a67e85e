#include "shared/ConcurrentQueue.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>

namespace tarnwick {

namespace {
thread_local const ConcurrentQueue* currentQueue = nullptr;
std::atomic<EscapedWorkErrorHandler> escapedWorkErrorHandler{nullptr};
}  // namespace

void setEscapedWorkErrorHandler(EscapedWorkErrorHandler handler) { escapedWorkErrorHandler.store(handler); }

void reportEscapedWorkError(std::exception_ptr error) noexcept {
    if (const auto report = escapedWorkErrorHandler.load()) report(std::move(error));
}

void setCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

bool ConcurrentQueue::isCurrent() const { return currentQueue == this; }

ConcurrentQueue::ConcurrentQueue(std::string label, std::size_t threadCount) : label_(std::move(label)) {
    threadCount = std::max<std::size_t>(1, threadCount);
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { run(); });
}

ConcurrentQueue::~ConcurrentQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void ConcurrentQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ConcurrentQueue::run() {
    setCurrentThreadName(label_);
    currentQueue = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping and drained
        auto work = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        try {
            work();
        } catch (...) {
            // The work's end on this thread: what escapes it is reported, and the queue goes on.
            reportEscapedWorkError(std::current_exception());
        }
        lock.lock();
    }
}

}  // namespace tarnwick
