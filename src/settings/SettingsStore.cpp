#include "settings/SettingsStore.hpp"

#include <algorithm>

#include "capture/PreferencesTypingLanguages.hpp"
#include "capture/PrivacySettings.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "platform/LoginItemService.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

namespace {

constexpr const char* kTypingLanguagesKey = PreferencesTypingLanguages::kTypingLanguagesKey;

SettingsStore* sharedStore = nullptr;

nlohmann::json languageList(const std::vector<LanguageCode>& languages) {
    nlohmann::json codes = nlohmann::json::array();
    for (const auto& code : languages) codes.push_back(code.rawValue());
    return codes;
}

}  // namespace

const nlohmann::json& SettingsStore::defaultValues() {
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

void SettingsStore::registerDefaults(Preferences& preferences) {
    preferences.registerDefaults(defaultValues());
    PrivacySettings::forceExcludeSecureFields(preferences);
}

std::vector<LanguageCode> SettingsStore::normalizedTypingLanguages(std::vector<LanguageCode> languages) {
    return tarnwick::normalizedTypingLanguages(std::move(languages));
}

std::optional<TrainingCursorStyle> SettingsStore::trainingCursorStyle(std::string_view rawValue) {
    if (rawValue == "smoothCaret") return TrainingCursorStyle::smoothCaret;
    if (rawValue == "underline") return TrainingCursorStyle::underline;
    return std::nullopt;
}

std::string_view SettingsStore::rawValue(TrainingCursorStyle style) {
    return style == TrainingCursorStyle::underline ? "underline" : "smoothCaret";
}

SettingsStore* SettingsStore::shared() { return sharedStore; }
void SettingsStore::installShared(SettingsStore* store) { sharedStore = store; }

SettingsStore::SettingsStore(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      preferences_(deps_.preferences ? *deps_.preferences : Preferences::standard()),
      notifications_(deps_.notifications ? *deps_.notifications : NotificationCenter::standard()) {
    if (!deps_.preferredLanguages) deps_.preferredLanguages = PreferencesTypingLanguages::environmentPreferredLanguages;
    registerDefaults(preferences_);

    // The login item: the stored choice wins; it is written back only when
    // the system agrees, and nothing is registered until the user assigns it.
    // Until then the switch shows what is in effect, so a new installation
    // does not show on a start at login that no autostart entry makes.
    const auto stored = preferences_.object("launchAtLogin");
    const bool assigned = preferences_.hasStoredValue("launchAtLogin") && stored && stored->is_boolean();
    const bool preference = assigned ? stored->get<bool>() : true;
    bool systemEnabled = false;
    try {
        systemEnabled = deps_.loginItem && deps_.loginItem->isEnabled();
    } catch (const std::exception& error) {
        logCaughtError("settings_store.login_item_state", error);
    }
    if (preference == systemEnabled) preferences_.set("launchAtLogin", preference);
    launchAtLogin_ = assigned ? preference : systemEnabled;

    showInMenuBar_ = preferences_.boolean("showInMenuBar");
    showInDock_ = preferences_.boolean("showInDock");
    captureEnabled_ = PrivacySettings::captureRecords(preferences_);
    excludePrivateBrowsing_ = PrivacySettings::excludePrivateBrowsing(preferences_);
    replayPersistenceEnabled_ = PrivacySettings::replayPersistenceEnabled(preferences_);
    allowDrillCorrections_ = preferences_.boolean("allowDrillCorrections");
    menuBarAppearanceModeRaw_ = preferences_.string("menuBarAppearanceMode").value_or("auto");
    trainingCursorStyleRaw_ = preferences_.string("trainingCursorStyle") == "underline" ? "underline" : "smoothCaret";
    loadTypingLanguages();
    followCaptureSwitches();
    isBootstrapping_ = false;
}

void SettingsStore::followCaptureSwitches() {
    const auto takeIn = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (writingCaptureSwitches_) return;
        const auto run = [this, alive] {
            if (alive.lock()) takeInCaptureSwitches();
        };
        if (deps_.mainThread) deps_.mainThread->runOrPost(run);
        else run();
    };
    for (const auto key : {PrivacySettings::kCaptureEnabledKey, PrivacySettings::kCaptureIsPausedKey}) {
        captureObservations_.push_back(preferences_.observe(std::string(key), takeIn));
    }
}

void SettingsStore::takeInCaptureSwitches() {
    assign(captureEnabled_, PrivacySettings::captureRecords(preferences_), "captureEnabled");
}

void SettingsStore::loadTypingLanguages() {
    std::vector<LanguageCode> codes;
    const auto stored = preferences_.object(kTypingLanguagesKey);
    const bool usable = stored && stored->is_array() && !stored->empty() &&
                        std::all_of(stored->begin(), stored->end(), [](const auto& v) { return v.is_string(); });
    if (usable) {
        for (const auto& value : *stored) {
            if (auto code = LanguageCode::make(value.template get<std::string>())) {
                codes.push_back(std::move(*code));
            } else {
                AppLog::error(AppLog::EventID::settingsStoreDroppingPersistedInvalidTypingLanguage);
            }
        }
    } else {
        for (const auto& tag : deps_.preferredLanguages()) {
            if (auto code = LanguageCode::make(tag)) codes.push_back(std::move(*code));
        }
    }
    typingLanguages_ = normalizedTypingLanguages(std::move(codes));
    preferences_.set(kTypingLanguagesKey, languageList(typingLanguages_));
}

template <typename T>
void SettingsStore::assign(T& property, T value, const char* name) {
    const bool differs = property != value;
    property = std::move(value);
    if (differs) changed.emit(name);
}

void SettingsStore::setBool(bool& property, bool value, const char* name) {
    assign(property, value, name);
    preferences_.set(name, value);
}

void SettingsStore::setLaunchAtLogin(bool value) {
    setBool(launchAtLogin_, value, "launchAtLogin");
    applyLaunchAtLogin();
}

void SettingsStore::applyLaunchAtLogin() {
    // The choice stays as the user made it even when the desktop refuses it.
    try {
        if (!deps_.loginItem) return;
        deps_.loginItem->setEnabled(launchAtLogin_);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::settingsStoreLaunchAtLoginFailed, {}, error);
    }
}

void SettingsStore::setShowInMenuBar(bool value) { setBool(showInMenuBar_, value, "showInMenuBar"); }

void SettingsStore::setMenuBarAppearanceModeRaw(std::string value) {
    assign(menuBarAppearanceModeRaw_, std::move(value), "menuBarAppearanceModeRaw");
    preferences_.set("menuBarAppearanceMode", menuBarAppearanceModeRaw_);
}

void SettingsStore::setShowInDock(bool value) {
    setBool(showInDock_, value, "showInDock");
    if (deps_.setShowsInTaskbar) deps_.setShowsInTaskbar(value);
}

void SettingsStore::setCaptureEnabled(bool value) {
    writingCaptureSwitches_ = true;
    preferences_.set(std::string(PrivacySettings::kCaptureIsPausedKey), !value);
    setBool(captureEnabled_, value, "captureEnabled");
    writingCaptureSwitches_ = false;
}

void SettingsStore::setExcludePrivateBrowsing(bool value) {
    setBool(excludePrivateBrowsing_, value, "excludePrivateBrowsing");
}

void SettingsStore::setAllowDrillCorrections(bool value) {
    setBool(allowDrillCorrections_, value, "allowDrillCorrections");
}

void SettingsStore::setTrainingCursorStyleRaw(std::string value) {
    assign(trainingCursorStyleRaw_, std::move(value), "trainingCursorStyleRaw");
    preferences_.set("trainingCursorStyle", trainingCursorStyleRaw_);
}

void SettingsStore::setReplayPersistenceEnabled(bool value) {
    setBool(replayPersistenceEnabled_, value, "replayPersistenceEnabled");
}

void SettingsStore::setTypingLanguages(std::vector<LanguageCode> languages) {
    assign(typingLanguages_, std::move(languages), "typingLanguages");
    if (isBootstrapping_) return;
    // The key first: readers of the stored list have the new version by the
    // time the notice reaches them.
    preferences_.set(kTypingLanguagesKey, languageList(typingLanguages_));
    ++languageSetVersion_;
    changed.emit("languageSetVersion");
    notifications_.post(Notifications::typingLanguagesDidChange);
    const auto languagesNow = typingLanguages_;
    const auto version = languageSetVersion_;
    for (auto& task : reScoreTasks_) task.cancel();
    if (deps_.startLanguageReScore) reScoreTasks_.push_back(deps_.startLanguageReScore(languagesNow, version));
}

}  // namespace tarnwick
