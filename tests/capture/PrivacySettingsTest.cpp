#include <gtest/gtest.h>

#include <algorithm>

#include "capture/PrivacySettings.hpp"
#include "diagnostics/AppLog.hpp"
#include "shared/Preferences.hpp"
#include "support/TempHome.hpp"

using namespace tarnwick;
using nlohmann::json;

namespace {

std::size_t unreadableLogged() {
    const auto lines = AppLog::recentLines(1000);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("event=capture.privacy_settings.exclude_private_browsing_unreadable_read_as_on") !=
               std::string::npos;
    }));
}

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
    const json wrongTypes[] = {nullptr,          "on",         "off",     "false", "",      0,  1,
                               0.0,              -1,           json::array(),      json::array({false}),
                               json::object(),   json::object({{"value", false}})};
    for (const auto& value : wrongTypes) {
        preferences.set("excludePrivateBrowsing", value);
        const auto before = unreadableLogged();
        EXPECT_TRUE(PrivacySettings::excludePrivateBrowsing(preferences)) << value;
        EXPECT_EQ(unreadableLogged(), before + 1) << value;
        EXPECT_EQ(preferences.object("excludePrivateBrowsing"), value) << "the stored value stays as it was";
    }
}

}  // namespace
