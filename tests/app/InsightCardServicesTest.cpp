#include <gtest/gtest.h>

#include "app/InsightCardServices.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/InsightCardsTestSupport.hpp"

namespace tarnwick {
namespace {

std::size_t rolloutEvents() {
    std::size_t count = 0;
    for (const auto& event : PerformanceTelemetry::snapshot().events) {
        if (event.name == "insight_unlock_rollout_v1_migration" && event.fields.at("result") == "applied") ++count;
    }
    return count;
}

TEST(InsightCardServices, FlagRolloutAppliesOnceAndDropsTheOlderKeys) {
    test::InsightCardsDatabase db;
    Preferences& preferences = db.fixture.preferences;
    preferences.set("insights_unlock_engine_enabled", false);
    const auto before = rolloutEvents();
    {
        InsightCardServices services(db.manager, preferences);
        services.evaluateAtLaunch();
        services.evaluateAtLaunch();  // once per launch
    }
    EXPECT_EQ(rolloutEvents() - before, 1u);
    EXPECT_TRUE(preferences.boolean("insights_unlock_rollout_v1_applied"));
    EXPECT_FALSE(preferences.hasStoredValue("insights_unlock_engine_enabled"));

    InsightCardServices nextLaunch(db.manager, preferences);
    nextLaunch.evaluateAtLaunch();
    EXPECT_EQ(rolloutEvents() - before, 1u);
}

}  // namespace
}  // namespace tarnwick
