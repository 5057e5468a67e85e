#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/DashboardStartupCoordinator.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {
namespace {

using Store = DashboardStartupCoordinator::StartupStore;

// A manual clock for the coordinator's sleeps and a scripted readiness test;
// completions come back through the main-thread queue. Everything it sees is
// written to `log` with the time in milliseconds.
struct StartupHarness {
    ManualMainThreadExecutor main;
    std::uint64_t nowNs = 0;
    struct PendingSleep {
        std::uint64_t dueNs;
        std::stop_token stop;
        std::function<void()> done;
    };
    std::vector<PendingSleep> sleeps;
    std::deque<bool> readinessAnswers;  // empty: ready
    int readinessTests = 0;
    std::vector<std::string> log;
    std::shared_ptr<DashboardStartupCoordinator> coordinator;

    StartupHarness() {
        coordinator = DashboardStartupCoordinator::create(
            [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
                sleeps.push_back({nowNs + ns, std::move(stop), std::move(done)});
            },
            [this](std::function<void(bool)> answer) {
                ++readinessTests;
                bool ready = true;
                if (!readinessAnswers.empty()) {
                    ready = readinessAnswers.front();
                    readinessAnswers.pop_front();
                }
                log.push_back(at() + "ready?" + (ready ? "yes" : "no"));
                main.post([answer, ready] { answer(ready); });
            },
            [this](Store store) { log.push_back(at() + std::string(DashboardStartupCoordinator::rawValue(store))); },
            [this](std::function<void()> done) {
                log.push_back(at() + "deferred-action");
                done();
            });
        main.drain();
    }

    std::string at() const { return std::to_string(nowNs / 1'000'000) + ":"; }

    // Moves the clock forward in 10 ms steps, ending due or stopped sleeps.
    void advanceMs(std::uint64_t ms) {
        const std::uint64_t end = nowNs + ms * 1'000'000;
        for (;;) {
            main.drain();
            bool fired = false;
            for (std::size_t i = 0; i < sleeps.size(); ++i) {
                if (sleeps[i].dueNs <= nowNs || sleeps[i].stop.stop_requested()) {
                    auto done = std::move(sleeps[i].done);
                    sleeps.erase(sleeps.begin() + static_cast<std::ptrdiff_t>(i));
                    main.post(std::move(done));
                    fired = true;
                    break;
                }
            }
            if (fired) continue;
            if (nowNs >= end) break;
            nowNs += 10'000'000;
        }
    }
};

using Log = std::vector<std::string>;

TEST(DashboardStartupCoordinatorTest, PlanAndRawValueTables) {
    struct Row {
        SidebarTab tab;
        std::vector<Store> immediate;
        std::vector<Store> deferred;
    };
    const std::vector<Row> rows{
        {SidebarTab::overview, {Store::overview}, {Store::problemWords, Store::trends, Store::keyboard, Store::training}},
        {SidebarTab::insights, {Store::insights}, {Store::overview, Store::problemWords, Store::trends, Store::keyboard, Store::training}},
        {SidebarTab::words, {Store::problemWords}, {Store::overview, Store::trends, Store::keyboard, Store::training}},
        {SidebarTab::settings, {}, {Store::overview, Store::problemWords, Store::trends, Store::keyboard, Store::training}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.tab)));
        const auto plan = DashboardStartupCoordinator::plan(row.tab);
        EXPECT_EQ(plan.immediate, row.immediate);
        EXPECT_EQ(plan.deferred, row.deferred);
    }
    for (Store store : DashboardStartupCoordinator::allStores) {
        EXPECT_EQ(DashboardStartupCoordinator::storeFromRawValue(DashboardStartupCoordinator::rawValue(store)), store);
    }
    EXPECT_EQ(DashboardStartupCoordinator::rawValue(Store::problemWords), "problem_words");
    EXPECT_EQ(DashboardStartupCoordinator::storeFromRawValue("problemWords"), std::nullopt);
}

TEST(DashboardStartupCoordinatorTest, ReadyAtOnceStartsTheTabStoreThenTheRestAfterOneAndAHalfSeconds) {
    StartupHarness h;
    h.coordinator->bootstrap(SidebarTab::overview);
    h.advanceMs(3000);
    EXPECT_EQ(h.log, (Log{"0:ready?yes", "0:overview", "1500:problem_words", "1500:trends", "1500:keyboard",
                          "1500:training", "1500:deferred-action"}));
    EXPECT_FALSE(h.coordinator->isWaitingForReadiness());

    h.coordinator->bootstrap(SidebarTab::overview);  // after the first stage: nothing
    h.coordinator->selectedTabChanged(SidebarTab::insights);
    h.coordinator->selectedTabChanged(SidebarTab::insights);
    h.coordinator->selectedTabChanged(SidebarTab::overview);
    h.advanceMs(2000);
    EXPECT_EQ(h.log.size(), 8u);
    EXPECT_EQ(h.log.back(), "3000:insights");
}

TEST(DashboardStartupCoordinatorTest, ReadyAtTheFourthTestAfterThreePollsStartsTheTabChosenLast) {
    StartupHarness h;
    h.readinessAnswers = {false, false, false, true};
    h.coordinator->bootstrap(SidebarTab::overview);
    h.coordinator->bootstrap(SidebarTab::trends);  // a second bootstrap starts no second wait
    h.advanceMs(60);
    h.coordinator->selectedTabChanged(SidebarTab::keyboard);
    h.advanceMs(2000);
    EXPECT_EQ(h.readinessTests, 4);
    EXPECT_EQ(h.log, (Log{"0:ready?no", "50:ready?no", "100:ready?no", "150:ready?yes", "150:keyboard",
                          "1650:overview", "1650:problem_words", "1650:trends", "1650:training",
                          "1650:deferred-action"}));
}

TEST(DashboardStartupCoordinatorTest, TabChangesDuringTheDeferredWaitStartAtOnceAndAreSkippedLater) {
    StartupHarness h;
    h.coordinator->bootstrap(SidebarTab::overview);
    h.advanceMs(500);
    h.coordinator->selectedTabChanged(SidebarTab::keyboard);
    h.coordinator->selectedTabChanged(SidebarTab::settings);
    h.coordinator->selectedTabChanged(SidebarTab::insights);
    h.advanceMs(1500);
    EXPECT_EQ(h.log, (Log{"0:ready?yes", "0:overview", "500:keyboard", "500:insights", "1500:problem_words",
                          "1500:trends", "1500:training", "1500:deferred-action"}));
}

TEST(DashboardStartupCoordinatorTest, SettingsHasNoImmediateStore) {
    StartupHarness h;
    h.coordinator->bootstrap(SidebarTab::settings);
    h.advanceMs(2000);
    EXPECT_EQ(h.log, (Log{"0:ready?yes", "1500:overview", "1500:problem_words", "1500:trends", "1500:keyboard",
                          "1500:training", "1500:deferred-action"}));
}

TEST(DashboardStartupCoordinatorTest, CancelStopsEitherWaitAndABootstrapAfterItRunsEverythingAgain) {
    StartupHarness h;
    h.coordinator->bootstrap(SidebarTab::overview);
    h.advanceMs(700);
    h.coordinator->cancel();  // during the 1.5 s
    h.advanceMs(3000);
    EXPECT_EQ(h.log, (Log{"0:ready?yes", "0:overview"}));
    EXPECT_TRUE(h.coordinator->startedStores().empty());

    h.log.clear();
    h.coordinator->bootstrap(SidebarTab::overview);
    h.advanceMs(2000);
    EXPECT_EQ(h.log.size(), 7u);
    EXPECT_EQ(h.log[1], "3700:overview");

    // Cancelled while polling: nothing starts; a new wait begun before the old
    // one notices its cancellation keeps running.
    StartupHarness polling;
    polling.readinessAnswers = {false, false, false};
    polling.coordinator->bootstrap(SidebarTab::words);
    polling.advanceMs(20);
    polling.coordinator->cancel();
    polling.coordinator->bootstrap(SidebarTab::words);
    polling.advanceMs(0);  // the old wait's sleep ends early and the old wait ends
    polling.coordinator->selectedTabChanged(SidebarTab::trends);  // the new wait is still the one
    polling.advanceMs(2000);
    EXPECT_EQ(polling.log, (Log{"0:ready?no", "20:ready?no", "70:ready?no", "120:ready?yes", "120:trends",
                                "1620:overview", "1620:problem_words", "1620:keyboard", "1620:training",
                                "1620:deferred-action"}));
}

TEST(DashboardStartupCoordinatorTest, AReleasedCoordinatorStartsNothingLater) {
    StartupHarness h;
    h.readinessAnswers = {false};
    h.coordinator->bootstrap(SidebarTab::overview);
    h.coordinator.reset();
    h.advanceMs(2000);
    EXPECT_EQ(h.log, (Log{"0:ready?no"}));
}

}  // namespace
}  // namespace tarnwick
