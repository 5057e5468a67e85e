#include "shared/MainThreadExecutor.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {

namespace {
std::atomic<MainThreadExecutor*> installedMainThreadExecutor{nullptr};
}

MainThreadExecutor& MainThreadExecutor::current() {
    MainThreadExecutor* executor = installedMainThreadExecutor.load(std::memory_order_acquire);
    if (!executor) {
        std::fputs("tarnwick: no main-thread executor installed\n", stderr);
        std::abort();
    }
    return *executor;
}

void MainThreadExecutor::install(MainThreadExecutor* executor) {
    installedMainThreadExecutor.store(executor, std::memory_order_release);
}

ManualMainThreadExecutor::ManualMainThreadExecutor() : owner_(std::this_thread::get_id()) {}

void ManualMainThreadExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    posted_.notify_all();
}

bool ManualMainThreadExecutor::isMainThread() const { return std::this_thread::get_id() == owner_; }

int ManualMainThreadExecutor::drain() {
    int ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return ran;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
        ++ran;
    }
}

}  // namespace tarnwick
