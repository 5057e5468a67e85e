#include "app/SettingsDefaults.hpp"

#include "shared/PerformanceFeatureFlagsSnapshot.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

const nlohmann::json& settingsDefaultValues() {
    static const nlohmann::json defaults = [] {
        nlohmann::json values = {
            {"captureEnabled", true},
            {"excludeSecureFields", true},
            {"excludePrivateBrowsing", true},
            {"replayPersistenceEnabled", true},
            {"launchAtLogin", true},
            {"autoBackupEnabled", true},
            {"showInMenuBar", true},
            {"menuBarAppearanceMode", "auto"},
            {"updateFeedURL", ""},
            {"showInDock", true},
            {"allowDrillCorrections", true},
            {"trainingCursorStyle", "smoothCaret"},
            {"drillSoundMuted", false},
            {"drillSoundVolume", 0.7},
            {"overview_startup_rollout_v2_applied", false},
        };
        values.update(PerformanceFeatureFlagsSnapshot::defaultValues());
        return values;
    }();
    return defaults;
}

void registerSettingsDefaults(Preferences& preferences) {
    preferences.registerDefaults(settingsDefaultValues());
    preferences.set("excludeSecureFields", true);
}

}  // namespace tarnwick
