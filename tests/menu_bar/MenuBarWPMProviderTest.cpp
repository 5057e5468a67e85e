#include <gtest/gtest.h>

#include <thread>

#include "menu_bar/MenuBarWPMProvider.hpp"
#include "tests/menu_bar/MenuBarTestSupport.hpp"

namespace tarnwick {
namespace {

using test::kToday;
using test::MenuBarDatabase;
using test::RecordingTimer;

class MenuBarWPMProviderTest : public ::testing::Test {
protected:
    explicit MenuBarWPMProviderTest(bool open = true) : database_(open) {}

    MenuBarWPMProvider::Dependencies dependencies() {
        MenuBarWPMProvider::Dependencies deps;
        deps.db = database_.manager;
        deps.layoutIDProvider = [this] { return layout_; };
        deps.makeTimer = [this] {
            auto timer = std::make_unique<RecordingTimer>(delays_);
            timer_ = timer.get();
            return timer;
        };
        deps.mainThread = &database_.mainThread();
        deps.dayKey = [] { return std::string(kToday); };
        return deps;
    }
    bool drainUntil(const std::function<bool()>& done) { return database_.drainUntil(done); }
    // Lets the pool's and the observation's posts arrive for a while.
    void settle(std::chrono::milliseconds time = std::chrono::milliseconds(300)) {
        database_.mainThread().drainUntil([] { return false; }, time);
    }

    MenuBarDatabase database_;
    std::string layout_ = "us";
    std::vector<double> delays_;
    RecordingTimer* timer_ = nullptr;
};

TEST_F(MenuBarWPMProviderTest, TodaysCharacterWeightedSpeedOfExactlyTheCurrentLayout) {
    struct Case {
        const char* name;
        std::vector<std::tuple<double, std::int64_t, std::string, std::string>> bursts;  // wpm, chars, source, day
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"no bursts", {}, std::nullopt},
        {"another layout only", {{80, 300, "de", kToday}}, std::nullopt},
        {"yesterday only", {{80, 300, "us", "2026-03-09"}}, std::nullopt},
        {"no characters", {{80, 0, "us", kToday}}, std::nullopt},
        {"weighted by characters", {{40, 100, "us", kToday}, {80, 300, "us", kToday}, {10, 500, "de", kToday}}, 70},
        {"truncated", {{59.99, 100, "us", kToday}}, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarDatabase database;
        for (const auto& [wpm, chars, source, day] : c.bursts) database.addBurst(wpm, chars, source, day);
        auto deps = dependencies();
        deps.db = database.manager;
        deps.mainThread = &database.mainThread();
        MenuBarWPMProvider provider(deps);
        provider.start();
        ASSERT_TRUE(database.drainUntil([&] { return !provider.isPrimeFetchRunning(); }));
        EXPECT_EQ(provider.wpm(), c.expected);
        provider.stop();
    }
}

TEST_F(MenuBarWPMProviderTest, FollowsNewBurstsThroughTheObservationAndKeepsItsValueAfterStop) {
    MenuBarWPMProvider provider(dependencies());
    std::vector<std::optional<int>> announced;
    auto watch = provider.wpmChanged.connect([&](const std::optional<int>& wpm) { announced.push_back(wpm); });
    provider.start();
    ASSERT_TRUE(drainUntil([&] { return !provider.isPrimeFetchRunning(); }));
    EXPECT_EQ(provider.wpm(), std::nullopt);
    // A change within a second of the last delivery comes at the second's end.
    database_.addBurst(72, 200);
    ASSERT_TRUE(drainUntil([&] { return provider.wpm() == 72; }));

    provider.stop();
    EXPECT_FALSE(provider.isObservationActive());
    // Past the throttle, a running observation would deliver within the settle: nothing may arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    database_.addBurst(10, 10'000);
    settle();
    EXPECT_EQ(provider.wpm(), 72);
    EXPECT_EQ(announced, (std::vector<std::optional<int>>{72}));
}

TEST_F(MenuBarWPMProviderTest, StartsOnceAndNeverAgainAfterStop) {
    MenuBarWPMProvider provider(dependencies());
    provider.stop();  // before start: nothing
    provider.refresh();
    EXPECT_EQ(provider.state(), MenuBarWPMProvider::State::idle);
    EXPECT_FALSE(provider.isObservationActive());

    provider.start();
    EXPECT_EQ(provider.state(), MenuBarWPMProvider::State::running);
    EXPECT_TRUE(provider.isObservationActive());
    provider.start();
    EXPECT_EQ(provider.state(), MenuBarWPMProvider::State::running);

    provider.stop();
    provider.start();
    provider.refresh();
    EXPECT_EQ(provider.state(), MenuBarWPMProvider::State::stopped);
    EXPECT_FALSE(provider.isObservationActive());
    EXPECT_FALSE(provider.isPrimeFetchRunning());
}

TEST_F(MenuBarWPMProviderTest, AStopWhileTheObservationRegistersCancelsItWhenItArrives) {
    MenuBarWPMProvider provider(dependencies());
    provider.start();
    provider.stop();  // the registration is still on the pool
    settle();
    EXPECT_TRUE(drainUntil([&] { return database_.manager->observationCount() == 0; }));

    // A refresh leaves exactly one observation: the one it started.
    MenuBarWPMProvider second(dependencies());
    second.start();
    second.refresh();
    second.refresh();
    settle();
    EXPECT_TRUE(drainUntil([&] { return database_.manager->observationCount() == 1; }));
    second.stop();
    EXPECT_TRUE(drainUntil([&] { return database_.manager->observationCount() == 0; }));
}

TEST_F(MenuBarWPMProviderTest, RefreshTakesTheLayoutAnew) {
    database_.addBurst(50, 100, "us");
    database_.addBurst(90, 100, "de");
    MenuBarWPMProvider provider(dependencies());
    provider.start();
    ASSERT_TRUE(drainUntil([&] { return provider.wpm() == 50; }));
    layout_ = "de";
    ASSERT_TRUE(drainUntil([&] { return !provider.isPrimeFetchRunning(); }));
    EXPECT_EQ(provider.wpm(), 50);  // a layout change alone changes nothing
    provider.refresh();
    EXPECT_TRUE(drainUntil([&] { return provider.wpm() == 90; }));
    provider.stop();
}

class MenuBarWPMProviderClosedDatabaseTest : public MenuBarWPMProviderTest {
protected:
    MenuBarWPMProviderClosedDatabaseTest() : MenuBarWPMProviderTest(false) {}
};

TEST_F(MenuBarWPMProviderClosedDatabaseTest, PrimeReadBacksOffUntilTheDatabaseOpens) {
    MenuBarWPMProvider provider(dependencies());
    provider.start();
    for (int retry = 0; retry < 5; ++retry) {
        ASSERT_TRUE(drainUntil([&] { return timer_ && timer_->isPending(); }));
        if (retry < 4) timer_->fire();
    }
    EXPECT_EQ(delays_, (std::vector<double>{0.05, 0.1, 0.2, 0.4, 0.4}));

    database_.manager->openDatabase(true);
    database_.addBurst(64, 100);
    timer_->fire();
    EXPECT_TRUE(drainUntil([&] { return provider.wpm() == 64; }));
    EXPECT_EQ(delays_.size(), 5u);
    provider.stop();
}

TEST_F(MenuBarWPMProviderClosedDatabaseTest, StopEndsTheBackOff) {
    MenuBarWPMProvider provider(dependencies());
    provider.start();
    ASSERT_TRUE(drainUntil([&] { return timer_ && timer_->isPending(); }));
    provider.stop();
    EXPECT_FALSE(timer_->isPending());
    EXPECT_FALSE(provider.isPrimeFetchRunning());
}

}  // namespace
}  // namespace tarnwick
