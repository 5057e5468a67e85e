#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"

#include <nlohmann/json.hpp>

#include "shared/Preferences.hpp"

namespace tarnwick {

namespace {

bool overrideFlag(const Preferences& preferences, const char* key) {
    const auto value = preferences.object(key);
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) {
        const double number = value->get<double>();
        if (number == 0) return false;
        if (number == 1) return true;
    }
    return true;  // a text or any other number does not switch the path off
}

}  // namespace

PerformanceFeatureFlagsSnapshot PerformanceFeatureFlagsSnapshot::load(const Preferences& preferences) {
    PerformanceFeatureFlagsSnapshot flags;
    flags.overviewIncrementalEnabled = preferences.boolean("overview_incremental_enabled");
    flags.overviewShadowModeEnabled = preferences.boolean("overview_shadow_mode_enabled");
    flags.privacyOrchestratorEnabled = preferences.boolean("privacy_orchestrator_enabled");
    flags.insightsUnlockEngineEnabled = overrideFlag(preferences, "insights_unlock_engine_override");
    flags.insightsUnlockShadowModeEnabled = overrideFlag(preferences, "insights_unlock_shadow_override");
    flags.insightsUnlockMaterializedReadEnabled =
        overrideFlag(preferences, "insights_unlock_materialized_read_override");
    return flags;
}

const nlohmann::json& PerformanceFeatureFlagsSnapshot::defaultValues() {
    static const nlohmann::json defaults = {
        {"overview_incremental_enabled", true},
        {"overview_shadow_mode_enabled", false},
        {"privacy_orchestrator_enabled", false},
    };
    return defaults;
}

void PerformanceFeatureFlagsSnapshot::registerDefaults(Preferences& preferences) {
    preferences.registerDefaults(defaultValues());
}

}  // namespace tarnwick
