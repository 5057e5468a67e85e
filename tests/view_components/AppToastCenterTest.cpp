#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "models/records/DrillRecords.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/FakeBootClock.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

class AppToastCenterTest : public ::testing::Test {
protected:
    AppToast toast(std::string id, std::int64_t priority = 0, std::optional<std::chrono::milliseconds> after = {}) {
        AppToast t;
        t.id = id;
        t.text = id + " text";
        t.priority = priority;
        t.autoDismissAfter = after;
        t.onDismiss = [this, id] { dismissed.push_back(id); };
        return t;
    }

    std::vector<std::string> ids(const std::vector<AppToast>& toasts) {
        std::vector<std::string> out;
        for (const auto& t : toasts) out.push_back(t.id);
        return out;
    }

    void advance(std::chrono::nanoseconds by) {
        clock.advance(by);
        mainThread.drain();
    }

    test::FakeBootClock clock;
    ManualMainThreadExecutor mainThread;
    AppToastCenter center{clock, mainThread};
    std::vector<std::string> dismissed;
};

TEST_F(AppToastCenterTest, StoresByPriorityAndShowsByPresentation) {
    center.show(toast("b", 10));
    center.show(toast("a", 10));
    center.show(toast("z", 50));
    EXPECT_EQ(ids(center.toasts()), (std::vector<std::string>{"z", "a", "b"}));
    EXPECT_EQ(ids(center.displayedToasts()), (std::vector<std::string>{"b", "a", "z"}));
}

TEST_F(AppToastCenterTest, FourthToastEvictsTheEarliestShownWithNotification) {
    center.show(toast("first", 100));
    center.show(toast("second", 1));
    center.show(toast("third", 1));
    center.show(toast("fourth", 1));
    EXPECT_EQ(ids(center.displayedToasts()), (std::vector<std::string>{"second", "third", "fourth"}));
    EXPECT_EQ(dismissed, std::vector<std::string>{"first"}) << "evicted whatever its priority";
}

TEST_F(AppToastCenterTest, ReplacingByIdIsSilentAndMovesToTheNewestPlace) {
    center.show(toast("a", 0, 3s));
    center.show(toast("b"));
    advance(2s);
    AppToast again = toast("a", 0, 3s);
    again.text = "again";
    center.show(again);
    EXPECT_TRUE(dismissed.empty());
    EXPECT_EQ(ids(center.displayedToasts()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(center.toasts().size(), 2u);

    advance(2s);  // the first deadline would have passed: the new one runs in full
    EXPECT_EQ(center.toasts().size(), 2u);
    advance(1s);
    EXPECT_EQ(ids(center.toasts()), std::vector<std::string>{"b"});
    EXPECT_EQ(dismissed, std::vector<std::string>{"a"});
}

TEST_F(AppToastCenterTest, DeadlineOnTheBootClockDismissesWithNotification) {
    center.show(toast("scores-updated", 10, 3s));
    center.show(toast("sticky"));
    clock.advance(3s);
    EXPECT_EQ(center.toasts().size(), 2u) << "the deadline reaches the center only through the main thread";
    mainThread.drain();
    EXPECT_EQ(ids(center.toasts()), std::vector<std::string>{"sticky"});
    EXPECT_EQ(dismissed, std::vector<std::string>{"scores-updated"});
    advance(24h);
    EXPECT_EQ(ids(center.toasts()), std::vector<std::string>{"sticky"}) << "no deadline: stays";
}

TEST_F(AppToastCenterTest, StaleTimerLeavesAReShownToastAlone) {
    center.show(toast("a", 0, 3s));
    clock.advance(3s);  // fell due; its hand-over waits on the main thread
    center.show(toast("a", 0, 8s));
    mainThread.drain();
    EXPECT_EQ(ids(center.toasts()), std::vector<std::string>{"a"});
    EXPECT_TRUE(dismissed.empty());
    advance(8s);
    EXPECT_TRUE(center.toasts().empty());
}

TEST_F(AppToastCenterTest, DismissRunsOnDismissOnlyWhenAskedAndIgnoresUnknownIds) {
    center.show(toast("a"));
    center.show(toast("b"));
    center.dismiss("a", false);
    center.dismiss("nothing", true);
    EXPECT_TRUE(dismissed.empty());
    center.dismiss("b", true);
    EXPECT_EQ(dismissed, std::vector<std::string>{"b"});
    center.dismiss("b", true);
    EXPECT_EQ(dismissed.size(), 1u) << "never twice";
}

TEST_F(AppToastCenterTest, DeadlineOfACenterThatIsGoneDoesNothing) {
    auto shortLived = std::make_unique<AppToastCenter>(clock, mainThread);
    bool ran = false;
    AppToast t = toast("a", 0, 1s);
    t.onDismiss = [&] { ran = true; };
    shortLived->show(t);
    clock.advance(1s);
    shortLived.reset();
    mainThread.drain();
    EXPECT_FALSE(ran);
}

TEST(GraduationToastTextTest, OnlyQuotedPatternsAreMonospaced) {
    DrillAttribution th, er, missing;
    th.pattern = "th";
    er.pattern = "er";
    missing.pattern = "qu";
    const std::string sentence = "Your \"th\" and \"er\" improved: the other errors stay.";
    const auto text = makeGraduationToastText(sentence, {th, er, missing});
    EXPECT_EQ(text.text, sentence);
    ASSERT_EQ(text.monospaced.size(), 2u);
    EXPECT_EQ(text.text.substr(text.monospaced[0].start, text.monospaced[0].length), "\"th\"");
    EXPECT_EQ(text.text.substr(text.monospaced[1].start, text.monospaced[1].length), "\"er\"");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(SystemBootClockTest, DeadlinesFallDueInOrderAndCancelledOnesNever) {
    BootClock& clock = BootClock::system();
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> order;
    const auto start = clock.now();
    clock.scheduleAt(start + std::chrono::milliseconds(600), [&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
        done.notify_all();
    });
    const auto cancelled = clock.scheduleAt(start + std::chrono::milliseconds(500), [&] {
        std::lock_guard lock(mutex);
        order.push_back(99);
    });
    clock.scheduleAt(start + std::chrono::milliseconds(20), [&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    clock.cancel(cancelled);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_GE(clock.now() - start, std::chrono::milliseconds(600));
}

}  // namespace
}  // namespace tarnwick
