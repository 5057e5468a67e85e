#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarnwick {

enum class TaskPriority { userInitiated = 0, utility = 1, background = 2 };

// A started task: its result and the means to ask it to stop. Dropping the
// handle neither cancels nor waits.
template <typename R>
class TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(std::shared_future<R> result, std::stop_source stop)
        : result_(std::move(result)), stop_(std::move(stop)) {}

    bool valid() const { return result_.valid(); }
    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    // Blocks until the task ended; rethrows what it threw. Never call from the
    // main thread or from a task of the same pool.
    decltype(auto) get() const { return result_.get(); }
    void wait() const { result_.wait(); }
    bool isReady() const {
        return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    const std::shared_future<R>& future() const { return result_; }

private:
    std::shared_future<R> result_;
    std::stop_source stop_;
};

// Shared worker threads running tasks by priority: all waiting userInitiated
// work runs before utility work, and utility before background. Cancellation is
// cooperative: the task reads the `std::stop_token` it is given.
class TaskPool {
public:
    explicit TaskPool(std::size_t threadCount = defaultThreadCount());
    ~TaskPool();  // runs what is queued, then joins
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // The process-wide pool.
    static TaskPool& shared();
    static std::size_t defaultThreadCount();

    // Starts `work(std::stop_token)` (or `work()`) at `priority`.
    template <typename F>
    auto submit(TaskPriority priority, F&& work) {
        using R = decltype(invokeWork(work, std::stop_token{}));
        std::stop_source stop;
        auto task = std::make_shared<std::packaged_task<R(std::stop_token)>>(
            [fn = std::forward<F>(work)](std::stop_token token) mutable { return invokeWork(fn, token); });
        std::shared_future<R> result = task->get_future().share();
        enqueue(priority, [task, token = stop.get_token()] { (*task)(token); });
        return TaskHandle<R>(std::move(result), std::move(stop));
    }

    // Runs what is queued, then joins the workers; later work runs on the
    // caller's thread. The process calls it before its statics go away, so
    // no task outlives what it uses. REQUIRES: not called from a task of this
    // pool (it would wait for itself).
    void shutdown();

    // True when called from one of this pool's threads.
    bool isWorkerThread() const;

private:
    template <typename F>
    static decltype(auto) invokeWork(F& fn, std::stop_token token) {
        if constexpr (std::is_invocable_v<F&, std::stop_token>) return fn(std::move(token));
        else return fn();
    }

    void enqueue(TaskPriority priority, std::function<void()> job);
    void run(std::size_t index);

    std::mutex mutex_;
    std::condition_variable wake_;
    // Under `mutex_`; a job is taken off its queue under the lock and run
    // without it. Once `stopping_` is set nothing is queued any more, and each
    // worker ends only when every queue is empty.
    std::array<std::deque<std::function<void()>>, 3> queues_;
    bool stopping_ = false;  // under `mutex_`
    std::vector<std::thread> threads_;  // set by the constructor, joined by the first `shutdown`
};

}  // namespace tarnwick
