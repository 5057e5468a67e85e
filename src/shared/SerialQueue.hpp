#pragma once

#include <future>
#include <string>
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

    // Queues `work` and returns at once.
    void async(std::function<void()> work) { queue_.async(std::move(work)); }

    // Runs `work` on the queue and returns its result (or rethrows its
    // exception). Called from the queue's own thread it runs inline, so a
    // component may call its own synchronous entry points.
    template <typename F>
    auto sync(F&& work) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrent()) return work();
        std::packaged_task<R()> task(std::forward<F>(work));
        auto result = task.get_future();
        queue_.async([&task] { task(); });
        return result.get();
    }

private:
    ConcurrentQueue queue_;
};

}  // namespace tarnwick
