#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tarnwick {

class Preferences;

// Answers the desktop's quit requests. The first request runs the shutdown
// handler and quits when it finishes, or after a safety time-out, whichever
// comes first; the one reply is always "quit". Main thread only.
class AppDelegate {
public:
    enum class TerminateReply { terminateNow, terminateLater };

    // Runs the shutdown and calls `completion` when done, from any thread.
    using ShutdownHandler = std::function<void(std::function<void()> completion)>;

    static constexpr std::chrono::milliseconds kTerminationSafetyTimeout{5000};

    // `safetyTimeout` is the time the default safety timer waits.
    explicit AppDelegate(Preferences* preferences = nullptr,
                         std::chrono::milliseconds safetyTimeout = kTerminationSafetyTimeout);
    // Stops the default safety timer first: it never fires into a delegate
    // (or a main-thread executor) that is gone.
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void setShutdownHandler(ShutdownHandler handler) { shutdownHandler_ = std::move(handler); }
    bool hasShutdownHandler() const { return static_cast<bool>(shutdownHandler_); }
    bool hasInitiatedShutdown() const { return hasInitiatedShutdown_; }
    bool hasRepliedToTerminate() const { return hasRepliedToTerminate_; }

    TerminateReply applicationShouldTerminate();
    // Whether closing the last window quits: only while no status item keeps
    // the program reachable ("showInMenuBar" off).
    bool applicationShouldTerminateAfterLastWindowClosed() const;

    // The final answer to a deferred quit request (the application quits on true).
    std::function<void(bool)> replyToApplicationShouldTerminate;
    // Runs the given work once, the safety time-out from now, on any thread.
    // The default runs it on a timer thread of this delegate's own, which a
    // reply or the delegate's end stops.
    std::function<void(std::function<void()>)> scheduleTerminationSafetyTimeout;

private:
    void reply();

    Preferences* preferences_;
    ShutdownHandler shutdownHandler_;
    bool hasInitiatedShutdown_ = false;
    bool hasRepliedToTerminate_ = false;
    std::jthread safetyTimer_;  // the default safety timer, while one waits
};

}  // namespace tarnwick
