#pragma once

#include <functional>

namespace tarnwick {

// The way engine code reaches the GUI thread. The application installs the Qt
// implementation, which posts to the event loop; tests install
// `ManualMainThreadExecutor` and drain it when they choose.
class MainThreadExecutor {
public:
    virtual ~MainThreadExecutor() = default;

    // Runs `work` on the main thread later, in posting order. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    // True on the main thread.
    virtual bool isMainThread() const = 0;

    // Runs `work` now when already on the main thread, otherwise posts it.
    void runOrPost(std::function<void()> work) {
        if (isMainThread()) work();
        else post(std::move(work));
    }

    // The executor installed for this process. `install` must happen before any
    // engine component is created and the executor must outlive them.
    static MainThreadExecutor& current();
    static void install(MainThreadExecutor* executor);
};

}  // namespace tarnwick
