#pragma once

namespace tarnwick {

class Preferences;

// The one-time clean-up of the insight unlock rollout: removes the three
// retired flag keys when present (whatever their value) and sets the
// "insights_unlock_rollout_v1_applied" marker. True when this call changed
// anything: always on the first launch, later only when a retired key came back.
bool applyInsightUnlockRolloutCleanup(Preferences& preferences);

}  // namespace tarnwick
