#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/AppDelegate.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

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

// The default safety timer, on its own thread: it replies when the handler
// hangs, and never fires into a delegate that is gone (a quit that ended the
// event loop first destroys the delegate and the executor it posts to).
class CountingMainThread final : public MainThreadExecutor {
public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
        posted_.notify_all();
    }
    bool isMainThread() const override { return true; }
    bool waitForPost(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, timeout, [this] { return !pending_.empty(); });
    }
    std::size_t postCount() {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }
    void runAll() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(pending_);
        }
        for (auto& item : work) item();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> pending_;
};

class AppDelegateSafetyTimerTest : public ::testing::Test {
protected:
    AppDelegateSafetyTimerTest() { MainThreadExecutor::install(&mainThread); }
    ~AppDelegateSafetyTimerTest() override { MainThreadExecutor::install(nullptr); }

    // A delegate asked to quit, whose shutdown handler finishes only through `finish`.
    std::unique_ptr<AppDelegate> quittingDelegate(std::chrono::milliseconds safetyTimeout) {
        auto delegate = std::make_unique<AppDelegate>(nullptr, safetyTimeout);
        delegate->replyToApplicationShouldTerminate = [this](bool quit) { replies.push_back(quit); };
        delegate->setShutdownHandler([this](std::function<void()> completion) { finish = std::move(completion); });
        EXPECT_EQ(delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
        return delegate;
    }

    CountingMainThread mainThread;
    std::vector<bool> replies;
    std::function<void()> finish;
};

TEST_F(AppDelegateSafetyTimerTest, RepliesWhenTheHandlerNeverFinishes) {
    auto delegate = quittingDelegate(std::chrono::milliseconds(10));
    ASSERT_TRUE(mainThread.waitForPost(std::chrono::seconds(10)));
    mainThread.runAll();
    EXPECT_EQ(replies, std::vector<bool>{true});
}

TEST_F(AppDelegateSafetyTimerTest, NeverFiresAfterTheDelegateIsGone) {
    quittingDelegate(std::chrono::milliseconds(50)).reset();
    EXPECT_FALSE(mainThread.waitForPost(std::chrono::milliseconds(500)));
}

TEST_F(AppDelegateSafetyTimerTest, TheHandlersReplyStopsTheTimer) {
    auto delegate = quittingDelegate(std::chrono::milliseconds(50));
    finish();
    mainThread.runAll();
    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_FALSE(mainThread.waitForPost(std::chrono::milliseconds(500)));
}

TEST_F(AppDelegateTest, ClosingTheLastWindowQuitsOnlyWithoutTheMenuBarItem) {
    preferences.set("showInMenuBar", true);
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    preferences.set("showInMenuBar", false);
    EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

}  // namespace
}  // namespace tarnwick
