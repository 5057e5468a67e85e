#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace tarnwick {

// One named worker thread running submitted work in FIFO order: the owner of
// one component's state. The thread is named after the label (cut to 15 bytes).
// Destruction runs the work already queued, then joins.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // True when called from this queue's own thread.
    bool isCurrent() const;

    // Queues `work` and returns at once.
    void async(std::function<void()> work);

    // Runs `work` on the queue and returns its result (or rethrows its
    // exception). Called from the queue's own thread it runs inline, so a
    // component may call its own synchronous entry points.
    template <typename F>
    auto sync(F&& work) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrent()) return work();
        std::packaged_task<R()> task(std::forward<F>(work));
        auto result = task.get_future();
        enqueue([&task] { task(); });
        return result.get();
    }

private:
    void enqueue(std::function<void()> work);
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts after the members above exist
};

// Names the calling thread (Linux keeps 15 bytes).
void setCurrentThreadName(const std::string& name);

}  // namespace tarnwick
