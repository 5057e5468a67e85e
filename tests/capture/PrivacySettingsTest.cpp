#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>

#include "capture/PrivacySettings.hpp"
#include "diagnostics/AppLog.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
using nlohmann::json;

namespace {

std::size_t logged(std::string_view event) {
    const auto lines = AppLog::recentLines(1000);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [event](const std::string& line) {
        return line.find("event=capture.privacy_settings." + std::string(event)) != std::string::npos;
    }));
}
std::size_t unreadableLogged() { return logged("exclude_private_browsing_unreadable_read_as_on"); }

const json kWrongTypes[] = {nullptr, "on", "off", "false", "", 0, 1, 0.0, -1, json::array(), json::array({false}),
                            json::object(), json::object({{"value", false}})};

// Only a stored false turns private windows back on; whatever else is stored
// there, of any type, reads as the default (on) and is logged.
TEST(PrivacySettings, AValueOfAnotherTypeReadsAsOnAndIsLogged) {
    test::TempDir dir;
    Preferences preferences(dir / "preferences.json");
    EXPECT_TRUE(PrivacySettings::excludePrivateBrowsing(preferences));  // nothing stored
    const std::pair<json, bool> readable[] = {{false, false}, {true, true}};
    for (const auto& [value, expected] : readable) {
        preferences.set("excludePrivateBrowsing", value);
        const auto before = unreadableLogged();
        EXPECT_EQ(PrivacySettings::excludePrivateBrowsing(preferences), expected) << value;
        EXPECT_EQ(unreadableLogged(), before) << value;
    }
    for (const auto& value : kWrongTypes) {
        preferences.set("excludePrivateBrowsing", value);
        const auto before = unreadableLogged();
        EXPECT_TRUE(PrivacySettings::excludePrivateBrowsing(preferences)) << value;
        EXPECT_EQ(unreadableLogged(), before + 1) << value;
        EXPECT_EQ(preferences.object("excludePrivateBrowsing"), value) << "the stored value stays as it was";
    }
}

// Every switch of capture and privacy reads the same way: absent as its
// default, a Bool as itself, anything else as the side that records less,
// logged each time it is read, and left stored as it was.
TEST(PrivacySettings, EachSwitchReadsAValueOfAnotherTypeAsItsSafeSide) {
    struct Case {
        const char* key;
        bool (*read)(const Preferences&);
        bool absent;
        bool safeSide;
        const char* event;
    };
    const Case cases[] = {
        {"captureEnabled", PrivacySettings::captureEnabled, true, false, "capture_enabled_unreadable_read_as_off"},
        {"captureIsPaused", PrivacySettings::captureIsPaused, false, true,
         "capture_is_paused_unreadable_read_as_paused"},
        {"replayPersistenceEnabled", PrivacySettings::replayPersistenceEnabled, true, false,
         "replay_persistence_enabled_unreadable_read_as_off"},
        {"excludePrivateBrowsing", PrivacySettings::excludePrivateBrowsing, true, true,
         "exclude_private_browsing_unreadable_read_as_on"},
    };
    const json kSwitchValues[] = {"no", "paused", "yes", "true", "1", 0, 1, nullptr, json::array({1})};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        test::TempDir dir;
        Preferences preferences(dir / "preferences.json");
        EXPECT_EQ(c.read(preferences), c.absent);
        for (const bool value : {false, true}) {
            preferences.set(c.key, value);
            const auto before = logged(c.event);
            EXPECT_EQ(c.read(preferences), value);
            EXPECT_EQ(logged(c.event), before);
        }
        for (const auto& list : {std::span<const json>(kWrongTypes), std::span<const json>(kSwitchValues)}) {
            for (const auto& value : list) {
                preferences.set(c.key, value);
                const auto before = logged(c.event);
                EXPECT_EQ(c.read(preferences), c.safeSide) << value;
                EXPECT_EQ(logged(c.event), before + 1) << value;
                EXPECT_EQ(preferences.object(c.key), value) << "the stored value stays as it was";
            }
        }
    }
}

// Capture records only while it is enabled and not paused, as both read.
TEST(PrivacySettings, CaptureRecordsOnlyWhileEnabledAndNotPaused) {
    struct Case {
        std::optional<json> enabled;
        std::optional<json> paused;
        bool records;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true}, {true, false, true},     {false, false, false},
        {true, true, false},                {0, std::nullopt, false}, {"off", std::nullopt, false},
        {"no", false, false},               {"false", false, false}, {nullptr, std::nullopt, false},
        {true, "on", false},                {true, "paused", false}, {true, json::array({1}), false},
        {std::nullopt, json::object(), false}, {true, nullptr, false}, {false, "no", false},
    };
    test::TempDir dir;
    Preferences preferences(dir / "preferences.json");
    preferences.registerDefaults({{"captureEnabled", true}});
    for (const auto& c : cases) {
        preferences.remove("captureEnabled");
        preferences.remove("captureIsPaused");
        if (c.enabled) preferences.set("captureEnabled", *c.enabled);
        if (c.paused) preferences.set("captureIsPaused", *c.paused);
        EXPECT_EQ(PrivacySettings::captureRecords(preferences), c.records)
            << (c.enabled ? c.enabled->dump() : "none") << " " << (c.paused ? c.paused->dump() : "none");
    }
}

// Secure fields are never recorded: whatever is stored, the start stores true
// again, and a value of another type is logged on the way.
TEST(PrivacySettings, SecureFieldsAreForcedOnAndAValueOfAnotherTypeIsLogged) {
    test::TempDir dir;
    Preferences preferences(dir / "preferences.json");
    const auto unreadable = [] { return logged("exclude_secure_fields_unreadable_set_on"); };
    std::size_t before = unreadable();
    PrivacySettings::forceExcludeSecureFields(preferences);  // nothing stored
    EXPECT_EQ(preferences.object("excludeSecureFields"), json(true));
    for (const json& value : {json(false), json(true)}) {
        preferences.set("excludeSecureFields", value);
        PrivacySettings::forceExcludeSecureFields(preferences);
        EXPECT_EQ(preferences.object("excludeSecureFields"), json(true)) << value;
    }
    EXPECT_EQ(unreadable(), before);
    for (const auto& value : kWrongTypes) {
        preferences.set("excludeSecureFields", value);
        before = unreadable();
        PrivacySettings::forceExcludeSecureFields(preferences);
        EXPECT_EQ(preferences.object("excludeSecureFields"), json(true)) << value;
        EXPECT_EQ(unreadable(), before + 1) << value;
    }
}

}  // namespace
