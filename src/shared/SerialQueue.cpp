#include "shared/SerialQueue.hpp"

#include <pthread.h>

#include <cassert>

namespace tarnwick {

void setCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    assert(!isCurrent() && "a SerialQueue cannot be destroyed from its own work");
    thread_.join();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::async(std::function<void()> work) { enqueue(std::move(work)); }

void SerialQueue::enqueue(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    setCurrentThreadName(label_);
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
            // async work owns its errors; a throw must not take the queue down
        }
        lock.lock();
    }
}

}  // namespace tarnwick
