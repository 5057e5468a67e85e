#pragma once

namespace tarnwick {

class Preferences;

// The process's preferences, ready to be read: every registered default, the
// feature flags' among them, and, once per installation, the overview's
// start-up rollout (the incremental overview on, its shadow mode off). Runs
// before anything reads a setting.
Preferences& loadStartupPreferences();

// Logs the insight rollout flags this run reads.
void logInsightRolloutFlags(const Preferences& preferences);

}  // namespace tarnwick
