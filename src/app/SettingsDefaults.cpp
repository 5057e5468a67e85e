#include "app/SettingsDefaults.hpp"

#include "capture/PrivacySettings.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

const nlohmann::json& settingsDefaultValues() {
    static const nlohmann::json defaults = [] {
        nlohmann::json values = SettingsStore::defaultValues();
        values["updateFeedURL"] = "";
        values.update(PerformanceFeatureFlagsSnapshot::defaultValues());
        return values;
    }();
    return defaults;
}

void registerSettingsDefaults(Preferences& preferences) {
    preferences.registerDefaults(settingsDefaultValues());
    PrivacySettings::forceExcludeSecureFields(preferences);
}

}  // namespace tarnwick
