#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "capture/PreferencesTypingLanguages.hpp"
#include "platform/LoginItemService.hpp"
#include "platform/linux/XdgAutostartLoginItem.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class RecordingLoginItem final : public LoginItemService {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override {
        calls.push_back(value);
        if (fails) throw std::runtime_error("refused");
        enabled = value;
    }
    bool enabled = false;
    bool fails = false;
    std::vector<bool> calls;
};

std::vector<LanguageCode> codes(std::initializer_list<const char*> raw) {
    std::vector<LanguageCode> result;
    for (const char* code : raw) result.push_back(*LanguageCode::make(code));
    return result;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStore& makeStore() {
        SettingsStore::Dependencies deps;
        deps.preferences = &preferences;
        deps.notifications = &notifications;
        deps.loginItem = &loginItem;
        deps.setShowsInTaskbar = [this](bool shown) { taskbar.push_back(shown); };
        deps.preferredLanguages = [this] { return system; };
        deps.mainThread = &mainThread;
        deps.startLanguageReScore = [this](std::vector<LanguageCode> languages, std::int64_t version) {
            reScores.emplace_back(std::move(languages), version);
            std::stop_source stop;
            stops.push_back(stop);
            return TaskHandle<void>({}, stop);
        };
        store.emplace(std::move(deps));
        return *store;
    }

    test::TempDir dir;
    ManualMainThreadExecutor mainThread;
    Preferences preferences{dir / "preferences.json"};
    NotificationCenter notifications;
    RecordingLoginItem loginItem;
    std::vector<std::string> system{"de_DE", "en_US"};
    std::vector<bool> taskbar;
    std::vector<std::pair<std::vector<LanguageCode>, std::int64_t>> reScores;
    std::vector<std::stop_source> stops;
    std::optional<SettingsStore> store;
};

TEST_F(SettingsStoreTest, ANewInstallationReadsEveryDefaultAndRegistersNoLoginItem) {
    preferences.set("excludeSecureFields", false);
    auto& settings = makeStore();
    EXPECT_EQ(SettingsStore::defaultValues().size(), 17u);
    for (const auto& [key, value] : SettingsStore::defaultValues().items()) {
        if (key == "excludeSecureFields" || key == "launchAtLogin") continue;
        EXPECT_FALSE(preferences.hasStoredValue(key)) << key;
    }
    EXPECT_TRUE(preferences.boolean("excludeSecureFields"));
    EXPECT_TRUE(preferences.boolean("excludePrivateBrowsing"));
    EXPECT_TRUE(preferences.boolean("autoBackupEnabled"));
    EXPECT_FLOAT_EQ(static_cast<float>(preferences.real("drillSoundVolume")), 0.7f);
    EXPECT_FALSE(settings.launchAtLogin());  // what is in effect: no autostart entry
    EXPECT_TRUE(loginItem.calls.empty());
    EXPECT_FALSE(preferences.hasStoredValue("launchAtLogin"));  // the system disagrees: nothing written back
    EXPECT_TRUE(settings.captureEnabled() && settings.showInDock() && settings.showInMenuBar());
    EXPECT_EQ(settings.menuBarAppearanceModeRaw(), "auto");
    EXPECT_EQ(settings.trainingCursorStyleRaw(), "smoothCaret");
    EXPECT_EQ(settings.typingLanguages(), codes({"de", "en"}));
    EXPECT_EQ(preferences.stringArray("typingLanguages"), (std::vector<std::string>{"de", "en"}));
    EXPECT_FALSE(settings.isBootstrapping());
    EXPECT_EQ(settings.languageSetVersion(), 0);
}

// The capture switches show what capture does with them: a value that is
// not a Bool reads as the side that records less, as capture reads it.
TEST_F(SettingsStoreTest, CaptureSwitchesShowWhatCaptureDoes) {
    using nlohmann::json;
    struct Case {
        std::optional<json> enabled, paused, replay, privateBrowsing;
        bool captureShown, replayShown, privateShown;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, true, true},
        {false, true, false, false, false, false, false},
        {0, std::nullopt, 1, 0, false, false, true},
        {"off", std::nullopt, "no", "off", false, false, true},
        {"no", std::nullopt, "yes", "false", false, false, true},
        {"false", std::nullopt, nullptr, nullptr, false, false, true},
        {nullptr, std::nullopt, "true", json::array(), false, false, true},
        {"yes", false, true, true, false, true, true},
        {true, "on", true, true, false, true, true},
        {true, "paused", true, true, false, true, true},
        {true, json::array({1}), true, true, false, true, true},
        {true, json::object(), true, true, false, true, true},
        {true, nullptr, true, true, false, true, true},
    };
    for (const auto& c : cases) {
        const auto put = [this](const char* key, const std::optional<json>& value) {
            if (value) preferences.set(key, *value);
            else preferences.remove(key);
        };
        put("captureEnabled", c.enabled);
        put("captureIsPaused", c.paused);
        put("replayPersistenceEnabled", c.replay);
        put("excludePrivateBrowsing", c.privateBrowsing);
        auto& settings = makeStore();
        SCOPED_TRACE(preferences.object("captureEnabled").value_or("none").dump() + " " +
                     preferences.object("captureIsPaused").value_or("none").dump());
        EXPECT_EQ(settings.captureEnabled(), c.captureShown);
        EXPECT_EQ(settings.replayPersistenceEnabled(), c.replayShown);
        EXPECT_EQ(settings.excludePrivateBrowsing(), c.privateShown);
    }
}

TEST_F(SettingsStoreTest, LaunchAtLoginShowsTheStoredChoiceOrElseWhatIsInEffect) {
    struct Case {
        std::optional<bool> stored;
        bool registered, shown;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, false, false},
                                           {std::nullopt, true, true},
                                           {true, false, true},
                                           {false, true, false},
                                           {true, true, true}}) {
        SCOPED_TRACE(testing::Message() << (c.stored ? (*c.stored ? "stored on" : "stored off") : "unassigned")
                                        << (c.registered ? ", registered" : ""));
        preferences.remove("launchAtLogin");
        if (c.stored) preferences.set("launchAtLogin", *c.stored);
        loginItem.enabled = c.registered;
        store.reset();
        EXPECT_EQ(makeStore().launchAtLogin(), c.shown);
        EXPECT_TRUE(loginItem.calls.empty());  // nothing registered before the user assigns it
    }
}

TEST_F(SettingsStoreTest, StoredValuesLoadAsTheRulesSay) {
    struct Case {
        const char* name;
        nlohmann::json storedLanguages;
        std::vector<std::string> system;
        std::vector<LanguageCode> expected;
    };
    const std::vector<Case> cases = {
        {"invalid and duplicate codes dropped", {"de", "en", "de", ""}, {"fr"}, codes({"de", "en"})},
        {"empty list: the system's", nlohmann::json::array(), {"fr_CA", "123"}, codes({"fr"})},
        {"nothing usable anywhere: English", nlohmann::json::array(), {"C"}, codes({"en"})},
        {"a non-text element: the system's", {"de", 4}, {"es"}, codes({"es"})},
    };
    int posts = 0;
    auto observation = notifications.observe(Notifications::typingLanguagesDidChange, [&](const void*) { ++posts; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.set("typingLanguages", c.storedLanguages);
        system = c.system;
        EXPECT_EQ(makeStore().typingLanguages(), c.expected);
        EXPECT_EQ(preferences.object("typingLanguages"), nlohmann::json(c.expected));
    }
    EXPECT_EQ(posts, 0);  // loading announces nothing
    preferences.set("trainingCursorStyle", "Underline");
    EXPECT_EQ(makeStore().trainingCursorStyleRaw(), "smoothCaret");
    preferences.set("trainingCursorStyle", "underline");
    EXPECT_EQ(makeStore().trainingCursorStyleRaw(), "underline");
    preferences.set("menuBarAppearanceMode", "sepia");
    EXPECT_EQ(makeStore().menuBarAppearanceModeRaw(), "sepia");
}

// Every assignment of the languages, the same list too, is written, counted,
// announced (after the stored list's readers see it) and re-scored, and the
// earlier re-score is cancelled.
TEST_F(SettingsStoreTest, TypingLanguagesAreAnnouncedOnEveryAssignment) {
    auto& settings = makeStore();
    PreferencesTypingLanguages stored(preferences, [] { return std::vector<std::string>{}; });
    std::vector<std::pair<std::vector<LanguageCode>, std::int64_t>> seen;
    auto observation = notifications.observe(Notifications::typingLanguagesDidChange, [&](const void*) {
        seen.emplace_back(stored.typingLanguages().languages, settings.languageSetVersion());
    });
    settings.setTypingLanguages(codes({"fr", "en"}));
    settings.setTypingLanguages(codes({"fr", "en"}));
    EXPECT_EQ(seen, (std::vector<std::pair<std::vector<LanguageCode>, std::int64_t>>{{codes({"fr", "en"}), 1},
                                                                                       {codes({"fr", "en"}), 2}}));
    EXPECT_EQ(preferences.stringArray("typingLanguages"), (std::vector<std::string>{"fr", "en"}));
    ASSERT_EQ(reScores.size(), 2u);
    EXPECT_EQ(reScores[1].second, 2);
    EXPECT_TRUE(stops[0].stop_requested());
    EXPECT_FALSE(stops[1].stop_requested());
    EXPECT_EQ(SettingsStore::normalizedTypingLanguages(codes({"de", "en", "de"})), codes({"de", "en"}));
    EXPECT_EQ(SettingsStore::normalizedTypingLanguages({}), codes({"en"}));
}

TEST_F(SettingsStoreTest, AssignmentsWriteTheirKeysAndRunTheirSideEffects) {
    auto& settings = makeStore();
    std::vector<std::string> changes;
    auto observation = settings.changed.connect([&](const std::string& name) { changes.push_back(name); });
    settings.setCaptureEnabled(false);
    settings.setCaptureEnabled(false);  // the same value: written, not announced
    settings.setTrainingCursorStyleRaw("underline");
    settings.setMenuBarAppearanceModeRaw("dark");
    settings.setShowInDock(false);
    EXPECT_EQ(changes, (std::vector<std::string>{"captureEnabled", "trainingCursorStyleRaw", "menuBarAppearanceModeRaw",
                                                 "showInDock"}));
    EXPECT_FALSE(preferences.boolean("captureEnabled"));
    EXPECT_EQ(preferences.string("trainingCursorStyle"), "underline");
    EXPECT_EQ(preferences.string("menuBarAppearanceMode"), "dark");
    EXPECT_EQ(taskbar, std::vector<bool>{false});

    // The login item follows each assignment, the current value too; a
    // refusal keeps the user's choice.
    settings.setLaunchAtLogin(true);
    settings.setLaunchAtLogin(true);
    loginItem.fails = true;
    settings.setLaunchAtLogin(false);
    EXPECT_EQ(loginItem.calls, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(preferences.boolean("launchAtLogin"));
}

// The tray pauses and resumes by writing the two capture switches itself;
// "Capture Enabled" follows at once, and a write from another thread reaches
// the store on the main thread.
TEST_F(SettingsStoreTest, CaptureEnabledFollowsSwitchesWrittenElsewhere) {
    auto& settings = makeStore();
    std::vector<std::string> changes;
    auto observation = settings.changed.connect([&](const std::string& name) { changes.push_back(name); });
    const auto trayWrites = [this](bool enabled) {
        preferences.set("captureEnabled", enabled);
        preferences.set("captureIsPaused", !enabled);
    };
    trayWrites(false);
    EXPECT_FALSE(settings.captureEnabled());
    trayWrites(true);
    EXPECT_TRUE(settings.captureEnabled());
    EXPECT_EQ(changes, (std::vector<std::string>{"captureEnabled", "captureEnabled"}));

    preferences.set("captureIsPaused", true);  // paused with capture still enabled
    EXPECT_FALSE(settings.captureEnabled());
    settings.setCaptureEnabled(true);  // the switch turned on again resumes
    EXPECT_TRUE(settings.captureEnabled());
    EXPECT_FALSE(preferences.boolean("captureIsPaused"));

    std::thread([this] { preferences.set("captureIsPaused", true); }).join();
    EXPECT_TRUE(settings.captureEnabled()) << "taken in on the main thread only";
    mainThread.drain();
    EXPECT_FALSE(settings.captureEnabled());

    // Gone before a queued change arrives: nothing runs on it.
    std::thread([this] { preferences.set("captureIsPaused", false); }).join();
    store.reset();
    mainThread.drain();
}

TEST(XdgAutostartLoginItem, TheEntryStartsTheProgramAndGoesAway) {
    test::TempDir dir;
    XdgAutostartLoginItem item("/opt/My Apps/tar\"n$w\\ick%", dir / "autostart");
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    const std::string text = readFile(dir / "autostart" / "tarnwick.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Exec="/opt/My Apps/tar\\"n\\$w\\\\ick%%" as the file holds it.
    EXPECT_NE(text.find(R"(Exec="/opt/My Apps/tar\\"n\\$w\\\\ick%%")"), std::string::npos) << text;
    // Switched off in the desktop's own settings.
    writeFileAtomically(item.entryPath(), text + "Hidden=true\n");
    EXPECT_FALSE(item.isEnabled());
    item.setEnabled(false);
    EXPECT_FALSE(fs::exists(item.entryPath()));
    item.setEnabled(false);  // nothing there: fine
}

}  // namespace
}  // namespace tarnwick
