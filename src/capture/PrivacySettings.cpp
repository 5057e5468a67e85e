#include "capture/PrivacySettings.hpp"

#include <string>

#include "diagnostics/AppLog.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

bool switchIsOn(const Preferences& preferences, std::string_view key, AppLog::EventID unreadable) {
    const auto value = preferences.object(std::string(key));
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    AppLog::warning(unreadable);
    return true;
}

}  // namespace

void PrivacySettings::forceExcludeSecureFields(Preferences& preferences) {
    const std::string key(kExcludeSecureFieldsKey);
    if (preferences.hasStoredValue(key)) {
        const auto value = preferences.object(key);
        if (value && !value->is_boolean())
            AppLog::warning(AppLog::EventID::privacySettingsExcludeSecureFieldsUnreadableSetOn);
    }
    preferences.set(key, true);
}

bool PrivacySettings::excludePrivateBrowsing(const Preferences& preferences) {
    return switchIsOn(preferences, kExcludePrivateBrowsingKey,
                      AppLog::EventID::privacySettingsExcludePrivateBrowsingUnreadableReadAsOn);
}

}  // namespace tarnwick
