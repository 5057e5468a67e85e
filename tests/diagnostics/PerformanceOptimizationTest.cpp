#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diagnostics/OverviewStartupRollout.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
using nlohmann::json;
using Path = PerformanceOptimizationPath;

namespace {

std::int64_t disabledCount(std::string_view path, std::string_view reason) {
    const auto counters = PerformanceTelemetry::snapshot().counters;
    const auto it = counters.find(PerformanceTelemetry::makeMetricKey("performance_optimization.session_disabled",
                                                                      {{"path", path}, {"reason", reason}}));
    return it == counters.end() ? 0 : it->second;
}

std::size_t disabledEvents(std::string_view reasonPrefix) {
    std::size_t count = 0;
    for (const auto& event : PerformanceTelemetry::snapshot().events) {
        if (event.name == "performance_optimization_session_disabled" &&
            event.fields.at("reason").starts_with(reasonPrefix)) {
            ++count;
        }
    }
    return count;
}

}  // namespace

TEST(PerformanceOptimizationSession, TheFirstReasonWinsAndIsCountedOnce) {
    PerformanceOptimizationSession session;
    EXPECT_EQ(session.disabledReason(Path::overviewIncremental), std::nullopt);

    session.disable(Path::overviewIncremental, "first-wins-projection_failed");
    session.disable(Path::overviewIncremental, "first-wins-later");

    EXPECT_EQ(session.disabledReason(Path::overviewIncremental), "first-wins-projection_failed");
    EXPECT_EQ(session.disabledReason(Path::privacyOrchestrator), std::nullopt);
    EXPECT_EQ(disabledCount("overview_incremental", "first-wins-projection_failed"), 1);
    EXPECT_EQ(disabledCount("overview_incremental", "first-wins-later"), 0);
    EXPECT_EQ(disabledEvents("first-wins-"), 1u);
}

TEST(PerformanceOptimizationSession, ConcurrentFirstCallsStoreOneReason) {
    PerformanceOptimizationSession session;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&session, i] {
            session.disable(Path::privacyOrchestrator, "race-" + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();

    const auto reason = session.disabledReason(Path::privacyOrchestrator);
    ASSERT_TRUE(reason);
    std::int64_t total = 0;
    for (int i = 0; i < 8; ++i) total += disabledCount("privacy_orchestrator", "race-" + std::to_string(i));
    EXPECT_EQ(total, 1);
    EXPECT_EQ(disabledCount("privacy_orchestrator", *reason), 1);
    EXPECT_EQ(disabledEvents("race-"), 1u);
}

TEST(PerformanceFeatureFlagsSnapshot, ReadsFlagsWithTheirDefaults) {
    test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    using Flags = PerformanceFeatureFlagsSnapshot;
    EXPECT_EQ(Flags::load(prefs), (Flags{false, false, false, true, true, true}));

    Flags::registerDefaults(prefs);
    EXPECT_EQ(Flags::load(prefs), (Flags{true, false, false, true, true, true}));

    prefs.set("privacy_orchestrator_enabled", true);
    prefs.set("overview_incremental_enabled", false);
    EXPECT_EQ(Flags::load(prefs), (Flags{false, false, true, true, true, true}));
}

TEST(PerformanceFeatureFlagsSnapshot, OverridesAreOnUnlessABooleanSaysOtherwise) {
    test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    const std::pair<json, bool> cases[] = {
        {false, false}, {true, true}, {0, false}, {1, true}, {0.0, false},
        {2, true},      {-1, true},   {"false", true}, {"no", true}, {json::array(), true},
    };
    for (const auto& [value, expected] : cases) {
        prefs.set("insights_unlock_engine_override", value);
        prefs.set("insights_unlock_shadow_override", value);
        prefs.set("insights_unlock_materialized_read_override", value);
        const auto flags = PerformanceFeatureFlagsSnapshot::load(prefs);
        EXPECT_EQ(flags.insightsUnlockEngineEnabled, expected) << value;
        EXPECT_EQ(flags.insightsUnlockShadowModeEnabled, expected) << value;
        EXPECT_EQ(flags.insightsUnlockMaterializedReadEnabled, expected) << value;
    }
}

TEST(OverviewStartupRollout, AppliesOnce) {
    test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    PerformanceFeatureFlagsSnapshot::registerDefaults(prefs);
    prefs.set("overview_incremental_enabled", false);
    prefs.set("overview_shadow_mode_enabled", true);

    EXPECT_TRUE(applyOverviewStartupRollout(prefs));
    EXPECT_TRUE(prefs.boolean("overview_startup_rollout_v2_applied"));
    auto flags = PerformanceFeatureFlagsSnapshot::load(prefs);
    EXPECT_TRUE(flags.overviewIncrementalEnabled);
    EXPECT_FALSE(flags.overviewShadowModeEnabled);

    prefs.set("overview_incremental_enabled", false);
    EXPECT_FALSE(applyOverviewStartupRollout(prefs));
    EXPECT_FALSE(prefs.boolean("overview_incremental_enabled"));
}
