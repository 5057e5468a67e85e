#include "app/AppDelegate.hpp"

#include <thread>

#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

AppDelegate::AppDelegate(Preferences* preferences) : preferences_(preferences) {
    replyToApplicationShouldTerminate = [](bool) {};
    scheduleTerminationSafetyTimeout = [](std::function<void()> work) {
        std::thread([work = std::move(work)] {
            std::this_thread::sleep_for(kTerminationSafetyTimeout);
            work();
        }).detach();
    };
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
    replyToApplicationShouldTerminate(true);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
    const Preferences& preferences = preferences_ ? *preferences_ : Preferences::standard();
    return !preferences.boolean("showInMenuBar");
}

}  // namespace tarnwick
