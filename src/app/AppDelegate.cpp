#include "app/AppDelegate.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

AppDelegate::AppDelegate(Preferences* preferences, std::chrono::milliseconds safetyTimeout)
    : preferences_(preferences) {
    replyToApplicationShouldTerminate = [](bool) {};
    // Joinable, not detached: a quit that ends the event loop first (the usual
    // case) destroys this delegate and the main-thread executor while the
    // timer would still be waiting to post into them.
    scheduleTerminationSafetyTimeout = [this, safetyTimeout](std::function<void()> work) {
        safetyTimer_ = std::jthread([safetyTimeout, work = std::move(work)](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, safetyTimeout, [] { return false; });  // only the time or a stop ends it
            if (!stop.stop_requested()) work();
        });
    };
}

AppDelegate::~AppDelegate() {
    safetyTimer_.request_stop();
    if (safetyTimer_.joinable()) safetyTimer_.join();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    if (!shutdownHandler_) return TerminateReply::terminateNow;
    if (hasInitiatedShutdown_) return TerminateReply::terminateLater;
    hasInitiatedShutdown_ = true;
    // Both paths meet on the main thread, where the first one replies.
    auto& mainThread = MainThreadExecutor::current();
    shutdownHandler_([this, &mainThread] { mainThread.post([this] { reply(); }); });
    scheduleTerminationSafetyTimeout([this, &mainThread] { mainThread.post([this] { reply(); }); });
    return TerminateReply::terminateLater;
}

void AppDelegate::reply() {
    if (hasRepliedToTerminate_) return;
    hasRepliedToTerminate_ = true;
    safetyTimer_.request_stop();
    replyToApplicationShouldTerminate(true);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
    const Preferences& preferences = preferences_ ? *preferences_ : Preferences::standard();
    return !preferences.boolean("showInMenuBar");
}

}  // namespace tarnwick
