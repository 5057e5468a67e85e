#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/InsightUnlockRolloutCleanup.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

constexpr const char* kMarker = "insights_unlock_rollout_v1_applied";
const char* const kRetired[] = {"insights_unlock_engine_enabled", "insights_unlock_shadow_mode_enabled",
                                "insights_unlock_materialized_read_enabled"};

TEST(InsightUnlockRolloutCleanup, RemovesRetiredKeysAndSetsTheMarkerOnce) {
    struct Case {
        const char* name;
        nlohmann::json stored;  // the preferences before the call
        bool changed;
    };
    const std::vector<Case> cases{
        {"fresh installation", nlohmann::json::object(), true},
        {"marker set, nothing retired", {{kMarker, true}}, false},
        {"marker set, a retired key holding false", {{kMarker, true}, {"insights_unlock_engine_enabled", false}}, true},
        {"marker set, a retired key holding text",
         {{kMarker, true}, {"insights_unlock_materialized_read_enabled", "off"}},
         true},
        {"no marker, all three retired keys",
         {{"insights_unlock_engine_enabled", true},
          {"insights_unlock_shadow_mode_enabled", 1},
          {"insights_unlock_materialized_read_enabled", false}},
         true},
        {"marker stored as false", {{kMarker, false}}, true},
        {"the flags in use stay", {{kMarker, true}, {"insights_unlock_engine_override", false}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Preferences preferences(dir.path() / "preferences.json");
        for (const auto& [key, value] : c.stored.items()) preferences.set(key, value);
        EXPECT_EQ(applyInsightUnlockRolloutCleanup(preferences), c.changed);
        EXPECT_TRUE(preferences.boolean(kMarker));
        for (const char* key : kRetired) EXPECT_FALSE(preferences.hasStoredValue(key)) << key;
        if (c.stored.contains("insights_unlock_engine_override")) {
            EXPECT_TRUE(preferences.hasStoredValue("insights_unlock_engine_override"));
        }
        EXPECT_FALSE(applyInsightUnlockRolloutCleanup(preferences));  // the next launch changes nothing
    }
}

}  // namespace
}  // namespace tarnwick
