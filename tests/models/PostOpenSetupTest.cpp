#include <gtest/gtest.h>

#include "shared/NotificationCenter.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

class PostOpenSetupTest : public ::testing::Test, public ManagerFixture {
protected:
    std::vector<std::tuple<std::string, std::string>> excludedApps(DatabaseManager& manager) {
        return manager.requireReader()->read([](Connection& db) {
            std::vector<std::tuple<std::string, std::string>> rows;
            auto statement = db.prepare("SELECT app_bundle_id, app_name FROM excluded_apps ORDER BY app_bundle_id");
            while (statement.step())
                rows.emplace_back(statement.column<std::string>(0), statement.column<std::string>(1));
            return rows;
        });
    }
    void openAndShutDown(std::function<void(DatabaseManager&)> check = {}) {
        auto manager = makeManager();
        auto connection = NotificationCenter::standard().observe(Notifications::excludedAppsDidChange,
                                                                 [this](const void*) { ++notified_; });
        manager->openDatabase(true);
        mainThread.drain();
        if (check) check(*manager);
        manager->shutdown();
    }

    int notified_ = 0;
};

TEST_F(PostOpenSetupTest, AnInstalledPasswordManagerIsExcludedOnce) {
    applications->install("bitwarden", "Bitwarden Desktop");
    openAndShutDown([&](DatabaseManager& manager) {
        EXPECT_EQ(excludedApps(manager),
                  (std::vector<std::tuple<std::string, std::string>>{{"com.bitwarden.desktop", "Bitwarden Desktop"}}));
    });
    EXPECT_EQ(preferences.stringArray("autoExcludedPasswordManagers"),
              std::vector<std::string>{"com.bitwarden.desktop"});
    EXPECT_EQ(notified_, 1);

    // Removed by the user: never excluded again.
    auto manager = openManager();
    manager->requireWriter()->write([](Connection& db) { db.execute("DELETE FROM excluded_apps"); });
    manager->shutdown();
    openAndShutDown([&](DatabaseManager& m) { EXPECT_TRUE(excludedApps(m).empty()); });
    EXPECT_EQ(notified_, 1);
}

TEST_F(PostOpenSetupTest, NothingInstalledChangesNothing) {
    openAndShutDown([&](DatabaseManager& manager) { EXPECT_TRUE(excludedApps(manager).empty()); });
    EXPECT_FALSE(preferences.hasStoredValue("autoExcludedPasswordManagers"));
    EXPECT_EQ(notified_, 0);
}

TEST_F(PostOpenSetupTest, AHandMadeExclusionKeepsItsRowAndNamelessEntriesUseTheFallbackName) {
    auto manager = openManager();
    manager->requireWriter()->write([](Connection& db) {
        db.execute("INSERT INTO excluded_apps VALUES ('org.keepassxc.keepassxc', 'My KeePassXC', 1)");
    });
    manager->shutdown();
    applications->install("org.keepassxc.KeePassXC", "KeePassXC from Flathub");
    applications->install("nordpass", std::nullopt);
    openAndShutDown([&](DatabaseManager& m) {
        EXPECT_EQ(excludedApps(m),
                  (std::vector<std::tuple<std::string, std::string>>{{"com.nordvpn.NordPass", "NordPass"},
                                                                     {"org.keepassxc.keepassxc", "My KeePassXC"}}));
    });
    const auto recorded = preferences.stringArray("autoExcludedPasswordManagers");
    EXPECT_EQ(std::set<std::string>(recorded.begin(), recorded.end()),
              (std::set<std::string>{"com.nordvpn.NordPass", "org.keepassxc.keepassxc"}));
}

TEST_F(PostOpenSetupTest, MaintenanceRunsAtMostOnceADay) {
    openAndShutDown();
    const auto first = preferences.object("Tarnwick.Database.lastMaintenanceAtMs");
    ASSERT_TRUE(first && first->is_number_integer());
    EXPECT_LE(currentTimeMs() - first->get<std::int64_t>(), 60'000);  // stamped by the real clock

    openAndShutDown();  // within a day: nothing runs, nothing is stored
    EXPECT_EQ(preferences.object("Tarnwick.Database.lastMaintenanceAtMs"), first);

    preferences.set("Tarnwick.Database.lastMaintenanceAtMs", "not a number");  // counts as never
    openAndShutDown();
    EXPECT_TRUE(preferences.object("Tarnwick.Database.lastMaintenanceAtMs")->is_number_integer());
}

TEST_F(PostOpenSetupTest, TheAutomaticBackupStartsAfterEachOpen) {
    std::promise<void> ran;
    auto deps = dependencies();
    deps.runAutoBackup = [&ran] { ran.set_value(); };
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    manager->shutdown();
}

}  // namespace
