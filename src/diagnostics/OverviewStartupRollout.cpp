#include "diagnostics/OverviewStartupRollout.hpp"

#include "shared/Preferences.hpp"

namespace tarnwick {

bool applyOverviewStartupRollout(Preferences& preferences) {
    if (preferences.boolean("overview_startup_rollout_v2_applied")) return false;
    preferences.set("overview_incremental_enabled", true);
    preferences.set("overview_shadow_mode_enabled", false);
    preferences.set("overview_startup_rollout_v2_applied", true);
    return true;
}

}  // namespace tarnwick
