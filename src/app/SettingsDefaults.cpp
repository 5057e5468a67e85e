#include "app/SettingsDefaults.hpp"

#include "shared/Preferences.hpp"

namespace tarnwick {

const nlohmann::json& settingsDefaultValues() {
    static const nlohmann::json defaults = {
        {"captureEnabled", true},
        {"excludeSecureFields", true},
        {"excludePrivateBrowsing", true},
        {"replayPersistenceEnabled", true},
        {"launchAtLogin", true},
        {"autoBackupEnabled", true},
        {"showInMenuBar", true},
        {"menuBarAppearanceMode", "auto"},
        {"showInDock", true},
        {"allowDrillCorrections", true},
        {"trainingCursorStyle", "smoothCaret"},
        {"drillSoundMuted", false},
        {"drillSoundVolume", 0.7},
        {"overview_incremental_enabled", true},
        {"overview_shadow_mode_enabled", false},
        {"overview_startup_rollout_v2_applied", false},
        {"privacy_orchestrator_enabled", false},
    };
    return defaults;
}

void registerSettingsDefaults(Preferences& preferences) {
    preferences.registerDefaults(settingsDefaultValues());
    preferences.set("excludeSecureFields", true);
}

}  // namespace tarnwick
