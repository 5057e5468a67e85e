#include <gtest/gtest.h>

#include <filesystem>

#include "app/SettingsDefaults.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

// A new installation reads every registered default (a private window is
// excluded without any stored setting), and "excludeSecureFields" is on
// whatever was stored.
TEST(SettingsDefaults, EveryKeyReadsItsDefaultAndSecureFieldsAreForcedOn) {
    test::TempDir dir;
    Preferences preferences(dir.path() / "preferences.json");
    preferences.set("excludeSecureFields", false);
    preferences.set("showInDock", false);
    registerSettingsDefaults(preferences);

    EXPECT_EQ(settingsDefaultValues().size(), 18u);
    for (const auto& [key, value] : settingsDefaultValues().items()) {
        if (key == "showInDock" || key == "excludeSecureFields") continue;
        EXPECT_FALSE(preferences.hasStoredValue(key)) << key;
        EXPECT_EQ(preferences.object(key), value) << key;
    }
    EXPECT_TRUE(preferences.boolean("excludePrivateBrowsing"));
    EXPECT_TRUE(preferences.boolean("captureEnabled"));
    EXPECT_TRUE(preferences.boolean("overview_incremental_enabled"));
    EXPECT_FALSE(preferences.boolean("privacy_orchestrator_enabled"));
    EXPECT_EQ(preferences.string("trainingCursorStyle"), "smoothCaret");
    EXPECT_DOUBLE_EQ(preferences.real("drillSoundVolume"), 0.7);
    EXPECT_EQ(preferences.string("updateFeedURL"), "");  // no update checks until a feed is set
    EXPECT_FALSE(preferences.boolean("showInDock"));  // a stored choice stays
    EXPECT_TRUE(preferences.boolean("excludeSecureFields"));
}

}  // namespace
}  // namespace tarnwick
