#include "app/InsightUnlockRolloutCleanup.hpp"

#include "shared/Preferences.hpp"

namespace tarnwick {

namespace {

constexpr const char* kRolloutAppliedKey = "insights_unlock_rollout_v1_applied";
// Read by nothing any more: the flags in use live under their "_override" keys.
constexpr const char* kRetiredFlagKeys[] = {"insights_unlock_engine_enabled", "insights_unlock_shadow_mode_enabled",
                                            "insights_unlock_materialized_read_enabled"};

}  // namespace

bool applyInsightUnlockRolloutCleanup(Preferences& preferences) {
    bool changed = false;
    for (const char* key : kRetiredFlagKeys) {
        if (!preferences.hasStoredValue(key)) continue;
        preferences.remove(key);
        changed = true;
    }
    if (preferences.boolean(kRolloutAppliedKey)) return changed;
    preferences.set(kRolloutAppliedKey, true);
    return true;
}

}  // namespace tarnwick
