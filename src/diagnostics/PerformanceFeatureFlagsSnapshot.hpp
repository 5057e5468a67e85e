#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tarnwick {

class Preferences;

// The feature flags of the optimised paths and of the insight-unlock rollout,
// read afresh from the preferences by every `load`.
struct PerformanceFeatureFlagsSnapshot {
    bool overviewIncrementalEnabled = false;             // "overview_incremental_enabled"
    bool overviewShadowModeEnabled = false;              // "overview_shadow_mode_enabled"
    bool privacyOrchestratorEnabled = false;             // "privacy_orchestrator_enabled"
    bool insightsUnlockEngineEnabled = true;             // "insights_unlock_engine_override"
    bool insightsUnlockShadowModeEnabled = true;         // "insights_unlock_shadow_override"
    bool insightsUnlockMaterializedReadEnabled = true;   // "insights_unlock_materialized_read_override"

    // The first three read as booleans (absent: the registered default, else
    // false). An override is true unless it holds a boolean (or 0 or 1), which
    // then decides.
    static PerformanceFeatureFlagsSnapshot load(const Preferences& preferences);

    // Registers the defaults of the first three flags: incremental overview on,
    // its shadow mode off, the privacy orchestrator off.
    static void registerDefaults(Preferences& preferences);
    // Those defaults, as the settings' registration takes them.
    static const nlohmann::json& defaultValues();

    bool operator==(const PerformanceFeatureFlagsSnapshot&) const = default;
};

}  // namespace tarnwick
