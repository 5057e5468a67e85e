#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/TaskPool.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkInOrderOnOneNamedThread) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::string name;
    {
        SerialQueue queue("Tarnwick.CaptureProcessor");
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        name = queue.sync([] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            return std::string(buffer);
        });
    }  // destruction drains
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 100);
    EXPECT_EQ(name, "Tarnwick.Captur");  // the label cut to 15 bytes
}

TEST(SerialQueue, SyncReturnsValuesRethrowsAndRunsInlineOnItsOwnThread) {
    SerialQueue queue("Tarnwick.Test");
    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // A nested sync from the queue's own work would deadlock without the inline path.
    EXPECT_EQ(queue.sync([&] { return queue.sync([&] { return queue.isCurrent() ? 7 : 0; }); }), 7);
    EXPECT_FALSE(queue.isCurrent());
    // A throwing async item does not stop the queue.
    queue.async([] { throw std::runtime_error("ignored"); });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

// At a process's exit: the queued work (and what it queues itself) finishes
// on the thread, then every later piece runs on its caller at once.
TEST(SerialQueue, FinishingOnCallersWaitsForTheQueuedWorkThenRunsLaterWorkOnItsCaller) {
    SerialQueue queue("Tarnwick.Test");
    std::vector<std::string> done;
    std::mutex doneMutex;
    const auto note = [&](std::string what) {
        std::lock_guard lock(doneMutex);
        done.push_back(std::move(what));
    };
    const auto thread = queue.sync([] { return std::this_thread::get_id(); });
    queue.async([&] {
        std::this_thread::sleep_for(50ms);
        note("queued");
        queue.async([&] { note(std::this_thread::get_id() == thread ? "queued by itself" : "elsewhere"); });
    });
    queue.finishOnCallers(5s);
    EXPECT_EQ(done, (std::vector<std::string>{"queued", "queued by itself"}));

    const auto caller = std::this_thread::get_id();
    queue.async([&] { note(std::this_thread::get_id() == caller ? "caller" : "thread"); });
    EXPECT_EQ(done.back(), "caller");  // already done on return
    EXPECT_EQ(queue.sync([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
    queue.async([] { throw std::runtime_error("reported, not thrown"); });
    queue.finishOnCallers(5s);  // once is enough: nothing changes
    EXPECT_EQ(queue.sync([] { return 3; }), 3);
}

TEST(SerialQueue, FinishingOnCallersGivesUpOnAStuckThreadAndDropsLaterWork) {
    std::latch release(1);
    SerialQueue queue("Tarnwick.Test");
    queue.async([&] { release.wait(); });
    const auto start = std::chrono::steady_clock::now();
    queue.finishOnCallers(100ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    bool ran = false;
    queue.async([&] { ran = true; });
    EXPECT_THROW(queue.sync([] { return 1; }), std::runtime_error);
    release.count_down();
    EXPECT_FALSE(ran);
}

TEST(TaskPool, RunsHigherPrioritiesFirst) {
    TaskPool pool(1);
    std::latch blockerStarted(1);
    std::promise<void> release;
    auto blocker = pool.submit(TaskPriority::utility, [&, gate = release.get_future().share()] {
        blockerStarted.count_down();
        gate.wait();
    });
    blockerStarted.wait();

    std::mutex mutex;
    std::vector<std::string> ran;
    auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            ran.push_back(name);
        };
    };
    auto a = pool.submit(TaskPriority::background, record("background"));
    auto b = pool.submit(TaskPriority::utility, record("utility"));
    auto c = pool.submit(TaskPriority::userInitiated, record("userInitiated"));
    release.set_value();
    a.wait();
    b.wait();
    c.wait();
    EXPECT_EQ(ran, (std::vector<std::string>{"userInitiated", "utility", "background"}));
}

TEST(TaskPool, DeliversResultsErrorsAndCancellation) {
    TaskPool pool(2);
    auto value = pool.submit(TaskPriority::userInitiated, [] { return 6 * 7; });
    EXPECT_EQ(value.get(), 42);

    auto failing = pool.submit(TaskPriority::utility, []() -> int { throw std::logic_error("bad"); });
    EXPECT_THROW(failing.get(), std::logic_error);

    std::atomic<bool> started{false};
    auto cancellable = pool.submit(TaskPriority::background, [&](std::stop_token stop) {
        started = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        return std::string("stopped");
    });
    while (!started) std::this_thread::sleep_for(1ms);
    cancellable.cancel();
    EXPECT_EQ(cancellable.get(), "stopped");
    EXPECT_TRUE(cancellable.isCancelled());

    auto onWorker = pool.submit(TaskPriority::utility, [&] { return pool.isWorkerThread(); });
    EXPECT_TRUE(onWorker.get());
    EXPECT_FALSE(pool.isWorkerThread());
}

TEST(ManualMainThreadExecutor, RunsPostedWorkOnlyWhenDrainedOnTheOwnerThread) {
    ManualMainThreadExecutor main;
    std::vector<int> ran;
    std::thread other([&] {
        EXPECT_FALSE(main.isMainThread());
        main.post([&] { ran.push_back(1); });
        main.runOrPost([&] { ran.push_back(2); });
    });
    other.join();
    EXPECT_TRUE(ran.empty());
    main.runOrPost([&] { ran.push_back(0); });  // already on the main thread: runs now
    EXPECT_EQ(ran, std::vector<int>{0});
    main.post([&] { main.post([&] { ran.push_back(3); }); });  // posted while draining
    EXPECT_EQ(main.drain(), 4);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));

    bool done = false;
    std::thread later([&] {
        std::this_thread::sleep_for(20ms);  // posts while the drain waits, most likely; before it passes too
        main.post([&] { done = true; });
    });
    EXPECT_TRUE(main.drainUntil([&] { return done; }));
    later.join();
}
