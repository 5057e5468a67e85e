#include "capture/PrivacySettings.hpp"

#include <string>

#include "diagnostics/AppLog.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

// One switch: its key, its value when absent, its safe side and the event
// that logs a value of another type.
struct Switch {
    std::string_view key;
    bool absent;
    bool safeSide;
    AppLog::EventID unreadable;
};

constexpr Switch kCaptureEnabled{PrivacySettings::kCaptureEnabledKey, true, false,
                                 AppLog::EventID::privacySettingsCaptureEnabledUnreadableReadAsOff};
constexpr Switch kCaptureIsPaused{PrivacySettings::kCaptureIsPausedKey, false, true,
                                  AppLog::EventID::privacySettingsCaptureIsPausedUnreadableReadAsPaused};
constexpr Switch kReplayPersistenceEnabled{
    PrivacySettings::kReplayPersistenceEnabledKey, true, false,
    AppLog::EventID::privacySettingsReplayPersistenceEnabledUnreadableReadAsOff};
constexpr Switch kExcludePrivateBrowsing{PrivacySettings::kExcludePrivateBrowsingKey, true, true,
                                         AppLog::EventID::privacySettingsExcludePrivateBrowsingUnreadableReadAsOn};

bool read(const Preferences& preferences, const Switch& setting) {
    const auto value = preferences.object(std::string(setting.key));
    if (!value) return setting.absent;
    if (value->is_boolean()) return value->get<bool>();
    AppLog::warning(setting.unreadable);
    return setting.safeSide;
}

}  // namespace

bool PrivacySettings::captureEnabled(const Preferences& preferences) { return read(preferences, kCaptureEnabled); }

bool PrivacySettings::captureIsPaused(const Preferences& preferences) { return read(preferences, kCaptureIsPaused); }

bool PrivacySettings::captureRecords(const Preferences& preferences) {
    const bool enabled = captureEnabled(preferences);
    const bool paused = captureIsPaused(preferences);
    return enabled && !paused;
}

bool PrivacySettings::replayPersistenceEnabled(const Preferences& preferences) {
    return read(preferences, kReplayPersistenceEnabled);
}

bool PrivacySettings::replayPersistenceIsReadable(const Preferences& preferences) {
    const auto value = preferences.object(std::string(kReplayPersistenceEnabledKey));
    return !value || value->is_boolean();
}

bool PrivacySettings::excludePrivateBrowsing(const Preferences& preferences) {
    return read(preferences, kExcludePrivateBrowsing);
}

void PrivacySettings::forceExcludeSecureFields(Preferences& preferences) {
    const std::string key(kExcludeSecureFieldsKey);
    if (preferences.hasStoredValue(key)) {
        const auto value = preferences.object(key);
        if (value && !value->is_boolean())
            AppLog::warning(AppLog::EventID::privacySettingsExcludeSecureFieldsUnreadableSetOn);
    }
    preferences.set(key, true);
}

}  // namespace tarnwick
