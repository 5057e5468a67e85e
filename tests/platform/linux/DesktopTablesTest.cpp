#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/CredentialPrompters.hpp"
#include "platform/linux/XkbLayoutTable.hpp"
#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {
namespace {

TEST(XkbLayoutTable, LayoutsMapToTheStoredIds) {
    struct Case {
        const char* layout;
        const char* variant;
        const char* id;
    };
    const Case cases[] = {
        {"us", "", "com.apple.keylayout.US"},
        {"us", "intl", "com.apple.keylayout.USInternational-PC"},
        {"gb", "", "com.apple.keylayout.British"},
        {"de", "", "com.apple.keylayout.German"},
        {"de", "nodeadkeys", "com.apple.keylayout.German"},
        {"fr", "", "com.apple.keylayout.French"},
        {"es", "", "com.apple.keylayout.Spanish-ISO"},
        {"it", "", "com.apple.keylayout.Italian"},
        {"se", "", "com.apple.keylayout.Swedish"},
        {"no", "", "com.apple.keylayout.Norwegian"},
        {"dk", "", "com.apple.keylayout.Danish"},
        {"fi", "", "com.apple.keylayout.Finnish"},
        {"is", "", "com.apple.keylayout.Icelandic"},
        {"hu", "", "com.apple.keylayout.Hungarian"},
        {"latam", "", "com.apple.keylayout.LatinAmerican"},
        {"ch", "fr", "com.apple.keylayout.SwissFrench"},
        {"ch", "", "com.apple.keylayout.SwissGerman"},
        {"ca", "eng", "com.apple.keylayout.Canadian"},
        {"us", "colemak", "com.apple.keylayout.Colemak"},
        {"gb", "colemak", "com.apple.keylayout.Colemak"},
        {"us", "dvorak", "com.apple.keylayout.Dvorak"},
    };
    for (const auto& c : cases) {
        const auto mapping = XkbLayoutTable::map(c.layout, c.variant);
        EXPECT_EQ(mapping.id, c.id) << c.layout << "(" << c.variant << ")";
        EXPECT_TRUE(mapping.isMapped);
    }
}

TEST(XkbLayoutTable, UnknownLayoutsAndLetterMovingVariantsAreUnmapped) {
    EXPECT_EQ(XkbLayoutTable::map("ru", "").id, "xkb:ru");
    EXPECT_FALSE(XkbLayoutTable::map("ru", "").isMapped);
    // Colemak-DH and the Neo variant move letters: they never borrow the base id.
    EXPECT_EQ(XkbLayoutTable::map("us", "colemak_dh").id, "xkb:us(colemak_dh)");
    EXPECT_EQ(XkbLayoutTable::map("de", "neo").id, "xkb:de(neo)");
    EXPECT_FALSE(XkbLayoutTable::map("ca", "").isMapped);  // French Canadian
}

TEST(XkbLayoutTable, EveryRowIsUniqueAndInstalled) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& row : XkbLayoutTable::rows()) {
        EXPECT_TRUE(seen.emplace(std::string(row.layout), std::string(row.variant)).second)
            << row.layout << "(" << row.variant << ")";
        EXPECT_TRUE(row.layoutId.starts_with("com.apple.keylayout."));
    }
}

TEST(ApplicationIdTable, WellKnownProgramsTakeTheirCounterpart) {
    struct Case {
        std::vector<std::string> candidates;
        const char* id;
    };
    const Case cases[] = {
        {{"Navigator", "firefox"}, "org.mozilla.firefox"},
        {{"google-chrome", "Google-chrome"}, "com.google.Chrome"},
        {{"chromium", "Chromium"}, "com.google.Chrome"},
        {{"code", "Code"}, "com.microsoft.VSCode"},
        {{"com.visualstudio.code.desktop"}, "com.microsoft.VSCode"},
        {{"gnome-terminal-server", "Gnome-terminal"}, "com.apple.Terminal"},
        {{"Alacritty", "Alacritty"}, "io.alacritty"},
        {{"kitty", "kitty"}, "net.kovidgoyal.kitty"},
        {{"slack", "Slack"}, "com.tinyspeck.slackmacgap"},
        {{"keepassxc", "KeePassXC"}, "org.keepassxc.keepassxc"},
        {{"Bitwarden", "Bitwarden"}, "com.bitwarden.desktop"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationIdTable::resolve(c.candidates), c.id) << c.candidates.front();
}

TEST(ApplicationIdTable, OtherProgramsKeepTheirOwnId) {
    const std::vector<std::string> gimp{"", "gimp-2.10", "Gimp-2.10"};
    EXPECT_EQ(ApplicationIdTable::resolve(gimp), "gimp-2.10");
    EXPECT_EQ(ApplicationIdTable::resolve(std::vector<std::string>{"", ""}), "");
}

TEST(ApplicationIdTable, AnIdMapsBackToEveryDesktopIdThatResolvesToIt) {
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ApplicationIdTable::desktopIds("org.mozilla.firefox"),
              (Ids{"firefox", "firefox-esr", "org.mozilla.firefox"}));  // the id itself only once
    EXPECT_EQ(ApplicationIdTable::desktopIds("io.alacritty"), (Ids{"alacritty", "org.alacritty.alacritty", "io.alacritty"}));
    EXPECT_EQ(ApplicationIdTable::desktopIds("gimp-2.10"), (Ids{"gimp-2.10"}));
    EXPECT_EQ(ApplicationIdTable::desktopIds(""), Ids{});
    // Every desktop id of a row resolves back to the id it came from.
    for (const auto& row : ApplicationIdTable::rows()) {
        for (const auto& desktopId : ApplicationIdTable::desktopIds(row.applicationId)) {
            EXPECT_EQ(ApplicationIdTable::resolve(std::vector<std::string>{desktopId}), row.applicationId) << desktopId;
        }
    }
}

TEST(ApplicationIdTable, KeysAreLowerCaseAndUnique) {
    std::set<std::string_view> keys;
    const auto check = [&keys](std::string_view key) {
        EXPECT_TRUE(keys.insert(key).second) << key;
        for (char c : key) EXPECT_FALSE(c >= 'A' && c <= 'Z') << key;
    };
    for (const auto& row : ApplicationIdTable::rows()) check(row.desktopId);
    for (const auto& browser : BrowserTable::rows()) {
        for (const auto& windowClass : browser.windowClasses) check(windowClass);
    }
}

// The windows of every browser Debian ships or users commonly install, as
// WM_CLASS (instance, class) and the GTK application id give them.
TEST(ApplicationIdTable, BrowserWindowsResolveToTheirBrowser) {
    struct Case {
        std::vector<std::string> candidates;  // GTK id, class, instance
        const char* id;
    };
    const Case cases[] = {
        {{"", "firefox-esr", "Navigator"}, "org.mozilla.firefox"},
        {{"", "firefox", "Navigator"}, "org.mozilla.firefox"},
        {{"", "librewolf", "Navigator"}, "io.gitlab.librewolf-community"},
        {{"", "Tor Browser", "Navigator"}, "org.torproject.torbrowser"},
        {{"", "Mullvad Browser", "Navigator"}, "net.mullvad.MullvadBrowser"},
        {{"", "waterfox", "Navigator"}, "net.waterfox.waterfox"},
        {{"", "floorp", "Navigator"}, "one.ablaze.floorp"},
        {{"", "Thorium-browser", "thorium-browser"}, "rocks.thorium.Thorium"},
        {{"", "Chromium", "chromium"}, "com.google.Chrome"},
        {{"", "Google-chrome", "google-chrome"}, "com.google.Chrome"},
        {{"", "Brave-browser", "brave-browser"}, "com.brave.Browser"},
        {{"", "Vivaldi-stable", "vivaldi-stable"}, "com.vivaldi.Vivaldi"},
        {{"", "Opera", "opera"}, "com.operasoftware.Opera"},
        {{"", "Microsoft-edge", "microsoft-edge"}, "com.microsoft.edgemac"},
        {{"org.gnome.Epiphany", "Epiphany", "epiphany"}, "org.gnome.Epiphany"},
        {{"", "falkon", "falkon"}, "org.kde.falkon"},
        {{"", "konqueror", "konqueror"}, "org.kde.konqueror"},
        {{"", "qutebrowser", "qutebrowser"}, "org.qutebrowser.qutebrowser"},
        {{"", "Midori", "midori"}, "org.midori-browser.midori"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationIdTable::resolve(c.candidates), c.id) << c.candidates[1];
    // And back: every window class of a browser is one of its desktop ids.
    for (const auto& browser : BrowserTable::rows()) {
        const auto ids = ApplicationIdTable::desktopIds(browser.applicationId);
        for (const auto& windowClass : browser.windowClasses) {
            EXPECT_NE(std::find(ids.begin(), ids.end(), windowClass), ids.end()) << windowClass;
            EXPECT_EQ(ApplicationIdTable::resolve(std::vector<std::string>{std::string(windowClass)}),
                      browser.applicationId);
        }
    }
}

TEST(CredentialPrompters, PasswordPromptsAreRecognised) {
    using V = std::vector<std::string_view>;
    for (const V& names : {V{"pinentry-gtk-2"}, V{"Pinentry-qt"}, V{"gcr-prompter", "Gcr-prompter"},
                           V{"polkit-gnome-authentication-agent-1"}, V{"ssh-askpass"}, V{"", "ksshaskpass"},
                           V{"lxqt-openssh-askpass"}, V{"x", "y", "lxpolkit"}}) {
        EXPECT_TRUE(CredentialPrompters::matches(names)) << names.back();
    }
    for (const V& names : {V{"firefox", "Navigator"}, V{"keepassxc"}, V{""}, V{"pin"}, V{"polkit"}}) {
        EXPECT_FALSE(CredentialPrompters::matches(names)) << names.back();
    }
}

}  // namespace
}  // namespace tarnwick
