#include "shared/TaskPool.hpp"

#include <algorithm>
#include <cassert>
#include <string>

#include "shared/SerialQueue.hpp"

namespace tarnwick {

namespace {
thread_local const TaskPool* currentPool = nullptr;
}

std::size_t TaskPool::defaultThreadCount() {
    // Tasks may block on the database; keep a few threads even on two cores.
    return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

TaskPool& TaskPool::shared() {
    static TaskPool pool;
    return pool;
}

TaskPool::TaskPool(std::size_t threadCount) {
    threadCount = std::max<std::size_t>(1, threadCount);
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this, i] { run(i); });
}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::shutdown() {
    assert(!isWorkerThread() && "a task shut down its own pool");
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    assert(std::all_of(queues_.begin(), queues_.end(), [](const auto& queue) { return queue.empty(); }));
}

bool TaskPool::isWorkerThread() const { return currentPool == this; }

void TaskPool::enqueue(TaskPriority priority, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queues_[static_cast<std::size_t>(priority)].push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    job();  // after shutdown there are no workers left to run it
}

void TaskPool::run(std::size_t index) {
    setCurrentThreadName("Tarnwick.Pool" + std::to_string(index));
    currentPool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        auto queue = queues_.end();
        wake_.wait(lock, [&] {
            queue = std::find_if(queues_.begin(), queues_.end(), [](const auto& q) { return !q.empty(); });
            return stopping_ || queue != queues_.end();
        });
        if (queue == queues_.end()) return;  // stopping and drained
        auto job = std::move(queue->front());
        queue->pop_front();
        lock.unlock();
        job();  // a packaged_task: exceptions land in its future
        lock.lock();
    }
}

}  // namespace tarnwick
