#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DashboardStores.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick {
namespace {

using StoresLog = std::vector<std::string>;

// Sleeps wait until `fireSleeps`; readiness is a flag. Every hook writes to `log`.
struct StoresHarness {
    MainWindowNavigationState navigation;
    bool ready = true;
    std::vector<std::pair<std::stop_token, std::function<void()>>> sleeps;
    StoresLog log;
    std::unique_ptr<DashboardStores> stores;

    StoresHarness() {
        DashboardStores::Hooks hooks;
        for (auto store : DashboardStartupCoordinator::allStores) {
            if (store == DashboardStartupCoordinator::StartupStore::keyboard) continue;  // not built: skipped
            hooks.start[store] = [this, store] {
                log.push_back("start:" + std::string(DashboardStartupCoordinator::rawValue(store)));
            };
        }
        for (const char* name : {"problem_words", "trends", "keyboard", "training", "drill_texts", "insights"}) {
            hooks.stop.push_back([this, name] { log.push_back(std::string("stop:") + name); });
        }
        hooks.deferredAction = [this](std::function<void()> done) {
            log.push_back("insight-trigger");
            done();
        };
        hooks.setTrainingActive = [this](bool on) { log.push_back(on ? "training:on" : "training:off"); };
        hooks.setCaptureTrainingSuppression = [this](bool on) { log.push_back(on ? "suppress:on" : "suppress:off"); };
        stores = std::make_unique<DashboardStores>(
            navigation,
            [this](std::uint64_t, std::stop_token stop, std::function<void()> done) {
                sleeps.emplace_back(std::move(stop), std::move(done));
            },
            [this](std::function<void(bool)> answer) { answer(ready); }, std::move(hooks));
    }

    void fireSleeps() {
        auto due = std::move(sleeps);
        sleeps.clear();
        for (auto& sleep : due) sleep.second();
    }
};

std::map<std::string, std::string> lastFanoutEvent() {
    const auto snapshot = PerformanceTelemetry::snapshot();
    for (auto it = snapshot.events.rbegin(); it != snapshot.events.rend(); ++it) {
        if (it->name == "startup_store_fanout") return it->fields;
    }
    return {};
}

TEST(DashboardStoresTest, AppearanceRecordsThePlanAndStartsInStages) {
    struct Row {
        SidebarTab tab;
        double gauge;
        std::map<std::string, std::string> fields;
    };
    const Row rows[] = {
        {SidebarTab::overview, 1, {{"selected_tab", "overview"}, {"count", "1"}, {"stores", "overview"}, {"deferred_count", "4"}}},
        {SidebarTab::words, 1, {{"selected_tab", "words"}, {"count", "1"}, {"stores", "problem_words"}, {"deferred_count", "4"}}},
        {SidebarTab::insights, 1, {{"selected_tab", "insights"}, {"count", "1"}, {"stores", "insights"}, {"deferred_count", "5"}}},
        {SidebarTab::settings, 0, {{"selected_tab", "settings"}, {"count", "0"}, {"stores", ""}, {"deferred_count", "5"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.tab)));
        StoresHarness h;
        h.navigation.setSelectedTab(row.tab);
        h.stores->appear();
        EXPECT_EQ(lastFanoutEvent(), row.fields);
        EXPECT_EQ(PerformanceTelemetry::snapshot().gauges.at("startup.store_fanout.count"), row.gauge);
    }

    StoresHarness h;
    h.stores->appear();
    h.navigation.setSelectedTab(SidebarTab::insights);
    h.fireSleeps();
    EXPECT_EQ(h.log, (StoresLog{"training:off", "start:overview", "start:insights", "start:problem_words",
                                "start:trends", "start:training", "insight-trigger"}));
}

TEST(DashboardStoresTest, DisappearingBeforeTheDatabaseRunsStopsEverythingAndStartsNothingLater) {
    StoresHarness h;
    h.ready = false;
    h.stores->appear();
    h.stores->disappear();
    h.ready = true;
    for (int i = 0; i < 3; ++i) h.fireSleeps();
    EXPECT_EQ(h.log, (StoresLog{"training:off", "suppress:off", "training:off", "stop:problem_words", "stop:trends",
                                "stop:keyboard", "stop:training", "stop:drill_texts", "stop:insights"}));
    EXPECT_FALSE(h.stores->isShown());

    h.log.clear();  // shown again: a fresh coordinator starts the stores again
    h.stores->appear();
    EXPECT_EQ(h.log, (StoresLog{"training:off", "start:overview"}));
}

TEST(DashboardStoresTest, AppearingOnADrillSuppressesCaptureAndFollowsThePhase) {
    StoresHarness h;
    h.navigation.setTrainingPhase(DrillPhase{});
    h.stores->appear();
    h.navigation.setTrainingPhase(std::nullopt);
    EXPECT_EQ(h.log, (StoresLog{"training:on", "suppress:on", "start:overview", "training:off"}));
}

}  // namespace
}  // namespace tarnwick

#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/FakeBootClock.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {
namespace {

TEST(DashboardStoresTest, ScoresUpdatedToastWaitsForTheDrillToEnd) {
    ManualMainThreadExecutor main;
    test::FakeBootClock clock;
    AppToastCenter toasts(clock, main);
    MainWindowNavigationState navigation;
    bool justCompleted = true;
    DashboardStores::Hooks hooks;
    hooks.toastCenter = &toasts;
    hooks.reScoreJustCompleted = [&] { return justCompleted; };
    DashboardStores stores(
        navigation, [](std::uint64_t, std::stop_token, std::function<void()>) {},
        [](std::function<void(bool)> answer) { answer(false); }, std::move(hooks));
    const auto shown = [&] { return toasts.toasts().size() == 1 && toasts.toasts()[0].text.text == "Scores updated"; };

    navigation.setTrainingPhase(DrillPhase{});
    stores.appear();  // a drill on screen: held back
    EXPECT_TRUE(toasts.toasts().empty());
    navigation.setTrainingPhase(std::nullopt);  // the drill ends with the flag still set
    EXPECT_TRUE(shown());
    EXPECT_EQ(toasts.toasts()[0].id, "scores-updated");
    EXPECT_EQ(toasts.toasts()[0].autoDismissAfter, std::chrono::milliseconds(3000));

    justCompleted = false;
    stores.syncScoresUpdatedToast(false);  // the flag clears: it goes
    EXPECT_TRUE(toasts.toasts().empty());
    stores.syncScoresUpdatedToast(true);
    EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace tarnwick
