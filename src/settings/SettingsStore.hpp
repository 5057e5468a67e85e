#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/Signal.hpp"
#include "shared/TaskPool.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class LoginItemService;
class MainThreadExecutor;
class NotificationCenter;
class Preferences;

enum class TrainingCursorStyle { smoothCaret, underline };

// The user's settings as the settings screens edit them. Each property lives
// in the preferences under its key; every assignment writes it back and runs
// its side effect (the login item, the taskbar entry, a new typing-language
// set). It is the one writer of the typing languages and the one poster of
// "Tarnwick.typingLanguagesDidChange". Main thread only.
class SettingsStore {
public:
    struct Dependencies {
        Preferences* preferences = nullptr;          // null: `Preferences::standard()`
        NotificationCenter* notifications = nullptr;  // null: `NotificationCenter::standard()`
        LoginItemService* loginItem = nullptr;        // null: no login item is ever registered
        // Shows (true) or hides (false) the program's taskbar entry.
        std::function<void(bool)> setShowsInTaskbar;
        // The system's language tags, most preferred first; default: the locale environment.
        std::function<std::vector<std::string>()> preferredLanguages;
        // Re-scores stored words for a new language set; empty: nothing to re-score.
        std::function<TaskHandle<void>(std::vector<LanguageCode>, std::int64_t version)> startLanguageReScore;
        // Where a capture switch changed by another writer (the tray's pause)
        // is taken in; null: on the writing thread.
        MainThreadExecutor* mainThread = nullptr;
    };

    // The 17 registered defaults, in their order of the settings table.
    static const nlohmann::json& defaultValues();
    // Registers them and forces "excludeSecureFields" on, before anything reads a setting.
    static void registerDefaults(Preferences& preferences);
    // Later duplicates removed, order kept; an empty list becomes English alone.
    static std::vector<LanguageCode> normalizedTypingLanguages(std::vector<LanguageCode> languages);
    static std::optional<TrainingCursorStyle> trainingCursorStyle(std::string_view rawValue);
    static std::string_view rawValue(TrainingCursorStyle style);

    explicit SettingsStore(Dependencies dependencies);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The instance the program built, for the views; null before that.
    static SettingsStore* shared();
    static void installShared(SettingsStore* store);

    bool isBootstrapping() const { return isBootstrapping_; }
    std::int64_t languageSetVersion() const { return languageSetVersion_; }

    bool launchAtLogin() const { return launchAtLogin_; }
    bool showInMenuBar() const { return showInMenuBar_; }
    const std::string& menuBarAppearanceModeRaw() const { return menuBarAppearanceModeRaw_; }
    bool showInDock() const { return showInDock_; }
    // "Capture Enabled": on while capture records from the settings (see
    // PrivacySettings::captureRecords). It follows the stored switches
    // whoever writes them, so the tray's pause and resume show here at once.
    bool captureEnabled() const { return captureEnabled_; }
    bool excludePrivateBrowsing() const { return excludePrivateBrowsing_; }
    bool allowDrillCorrections() const { return allowDrillCorrections_; }
    const std::string& trainingCursorStyleRaw() const { return trainingCursorStyleRaw_; }
    bool replayPersistenceEnabled() const { return replayPersistenceEnabled_; }
    const std::vector<LanguageCode>& typingLanguages() const { return typingLanguages_; }

    // Each assignment writes the setting and runs its side effect, also when
    // the value is the one already held; `changed` fires only for a new value.
    void setLaunchAtLogin(bool value);
    void setShowInMenuBar(bool value);
    void setMenuBarAppearanceModeRaw(std::string value);
    void setShowInDock(bool value);
    // Also clears (or sets) the pause, as the tray's resume does.
    void setCaptureEnabled(bool value);
    void setExcludePrivateBrowsing(bool value);
    void setAllowDrillCorrections(bool value);
    void setTrainingCursorStyleRaw(std::string value);
    void setReplayPersistenceEnabled(bool value);
    // Callers pass the list through `normalizedTypingLanguages` first.
    void setTypingLanguages(std::vector<LanguageCode> languages);

    // The name of each property whose value changed ("typingLanguages", ...).
    Signal<std::string> changed;

private:
    void loadTypingLanguages();
    void followCaptureSwitches();
    void takeInCaptureSwitches();
    void applyLaunchAtLogin();
    template <typename T>
    void assign(T& property, T value, const char* name);
    void setBool(bool& property, bool value, const char* name);

    Dependencies deps_;
    Preferences& preferences_;
    NotificationCenter& notifications_;
    std::vector<TaskHandle<void>> reScoreTasks_;
    bool isBootstrapping_ = true;
    std::int64_t languageSetVersion_ = 0;
    bool launchAtLogin_ = true;
    bool showInMenuBar_ = true;
    std::string menuBarAppearanceModeRaw_ = "auto";
    bool showInDock_ = true;
    bool captureEnabled_ = true;
    bool excludePrivateBrowsing_ = true;
    bool allowDrillCorrections_ = true;
    std::string trainingCursorStyleRaw_ = "smoothCaret";
    bool replayPersistenceEnabled_ = true;
    std::vector<LanguageCode> typingLanguages_;
    std::atomic<bool> writingCaptureSwitches_{false};  // our own write: the observers skip it
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<ScopedConnection> captureObservations_;
};

}  // namespace tarnwick
