#include <gtest/gtest.h>

#include <algorithm>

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
