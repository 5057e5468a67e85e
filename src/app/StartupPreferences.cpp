#include "app/StartupPreferences.hpp"

#include "app/SettingsDefaults.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/OverviewStartupRollout.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

Preferences& loadStartupPreferences() {
    auto& preferences = Preferences::standard();
    registerSettingsDefaults(preferences);
    if (applyOverviewStartupRollout(preferences)) {
        PerformanceTelemetry::recordEvent("overview_startup_rollout_v2_migration", {{"result", "applied"}});
    }
    return preferences;
}

void logInsightRolloutFlags(const Preferences& preferences) {
    const auto flags = PerformanceFeatureFlagsSnapshot::load(preferences);
    using Field = AppLog::Field;
    using Key = AppLog::FieldKey;
    AppLog::info(AppLog::EventID::tarnwickAppInsightUnlockRolloutFlagsEngineShadowMaterializedRead,
                 {Field::boolean(Key::engineEnabled, flags.insightsUnlockEngineEnabled),
                  Field::boolean(Key::shadowModeEnabled, flags.insightsUnlockShadowModeEnabled),
                  Field::boolean(Key::materializedReadEnabled, flags.insightsUnlockMaterializedReadEnabled)});
}

}  // namespace tarnwick
