#include <gtest/gtest.h>

#include "app/AppDelegate.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "support/TempHome.hpp"

namespace tarnwick {
namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() {
        MainThreadExecutor::install(&mainThread);
        delegate.replyToApplicationShouldTerminate = [this](bool quit) { replies.push_back(quit); };
        delegate.scheduleTerminationSafetyTimeout = [this](std::function<void()> fire) {
            ++timeoutsScheduled;
            timeout = std::move(fire);
        };
    }
    ~AppDelegateTest() override { MainThreadExecutor::install(nullptr); }

    ManualMainThreadExecutor mainThread;
    test::TempDir dir;
    Preferences preferences{dir / "preferences.json"};
    AppDelegate delegate{&preferences};
    std::vector<bool> replies;
    int timeoutsScheduled = 0;
    std::function<void()> timeout;
    std::function<void()> finishHandler;
    int handlerRuns = 0;

    void installHandler() {
        delegate.setShutdownHandler([this](std::function<void()> completion) {
            ++handlerRuns;
            finishHandler = std::move(completion);
        });
    }
};

TEST_F(AppDelegateTest, QuitsAtOnceBeforeTheHandlerIsInstalled) {
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateNow);
    EXPECT_EQ(timeoutsScheduled, 0);
}

TEST_F(AppDelegateTest, RepliesOnceWhenTheHandlerFinishesFirst) {
    installHandler();
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(timeoutsScheduled, 1);
    mainThread.drain();
    EXPECT_TRUE(replies.empty());

    finishHandler();  // from the handler's worker
    mainThread.drain();
    EXPECT_EQ(replies, std::vector<bool>{true});
    timeout();
    mainThread.drain();
    EXPECT_EQ(replies, std::vector<bool>{true});
}

TEST_F(AppDelegateTest, TheTimeOutRepliesForAHandlerThatNeverFinishes) {
    installHandler();
    delegate.applicationShouldTerminate();
    timeout();
    mainThread.drain();
    EXPECT_EQ(replies, std::vector<bool>{true});
    finishHandler();
    mainThread.drain();
    EXPECT_EQ(replies, std::vector<bool>{true});
}

TEST_F(AppDelegateTest, ClosingTheLastWindowQuitsOnlyWithoutTheMenuBarItem) {
    preferences.set("showInMenuBar", true);
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    preferences.set("showInMenuBar", false);
    EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

}  // namespace
}  // namespace tarnwick
