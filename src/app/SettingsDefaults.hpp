#pragma once

#include <nlohmann/json.hpp>

namespace tarnwick {

class Preferences;

// The settings every part of the program reads with their registered defaults
// (a key without a stored value reads its default): the settings store's,
// the update feed and the feature flags.
const nlohmann::json& settingsDefaultValues();

// Registers the defaults and forces "excludeSecureFields" on. The program runs
// this first, before anything (capture above all) reads a preference.
void registerSettingsDefaults(Preferences& preferences);

}  // namespace tarnwick
