#pragma once

namespace tarnwick {

class Preferences;

// The one-time rollout of the incremental overview: unless
// "overview_startup_rollout_v2_applied" is already true, turns
// "overview_incremental_enabled" on and "overview_shadow_mode_enabled" off,
// marks the rollout applied and returns true. Otherwise changes nothing and
// returns false.
bool applyOverviewStartupRollout(Preferences& preferences);

}  // namespace tarnwick
