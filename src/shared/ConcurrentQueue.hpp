#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

// A fixed set of named worker threads taking submitted work in FIFO order;
// items run concurrently, up to the number of threads. Destruction runs what
// is queued, then joins.
class ConcurrentQueue {
public:
    ConcurrentQueue(std::string label, std::size_t threadCount);
    ~ConcurrentQueue();
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    const std::string& label() const { return label_; }
    // True when called from one of this queue's threads.
    bool isCurrent() const;
    void async(std::function<void()> work);

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: start after the members above exist
};

// Where an error that escapes queued work goes. Queued work owns its errors,
// so one that arrives there is that work's fault; the diagnostics log installs
// itself (until then such an error is dropped). Any thread may call it.
using EscapedWorkErrorHandler = void (*)(std::exception_ptr error) noexcept;
void setEscapedWorkErrorHandler(EscapedWorkErrorHandler handler);
// Hands an error that escaped queued work to the handler.
void reportEscapedWorkError(std::exception_ptr error) noexcept;

// Names the calling thread (Linux keeps 15 bytes).
void setCurrentThreadName(const std::string& name);

}  // namespace tarnwick
