#pragma once

#include <chrono>
#include <functional>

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

    explicit AppDelegate(Preferences* preferences = nullptr);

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
    // Runs the given work once, `kTerminationSafetyTimeout` from now, on any thread.
    std::function<void(std::function<void()>)> scheduleTerminationSafetyTimeout;

private:
    void reply();

    Preferences* preferences_;
    ShutdownHandler shutdownHandler_;
    bool hasInitiatedShutdown_ = false;
    bool hasRepliedToTerminate_ = false;
};

}  // namespace tarnwick
