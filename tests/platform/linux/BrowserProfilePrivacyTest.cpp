#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/BrowserProcesses.hpp"
#include "platform/linux/BrowserProfilePrivacy.hpp"
#include "tests/support/TempHome.hpp"
#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Privacy = BrowserSettingsPrivacy;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

constexpr const char* kNeverRemember = "user_pref(\"browser.privatebrowsing.autostart\", true);\n";

const BrowserRow& firefox() { return *BrowserTable::find("org.mozilla.firefox"); }
const BrowserRow& chrome() { return *BrowserTable::find("com.google.Chrome"); }

TEST(BrowserProfilePrivacy, ReadsThePrivateBrowsingPreferenceStrictly) {
    struct Case {
        const char* text;
        std::optional<bool> autostart;
        bool malformed;
    };
    const Case cases[] = {
        {kNeverRemember, true, false},
        {"user_pref(\"browser.privatebrowsing.autostart\",false);", false, false},
        {"  user_pref( \"browser.privatebrowsing.autostart\" , true ) ;  \r", true, false},
        // The last one wins; a commented-out line is no setting.
        {"user_pref(\"browser.privatebrowsing.autostart\", true);\n"
         "user_pref(\"browser.privatebrowsing.autostart\", false);",
         false, false},
        {"// user_pref(\"browser.privatebrowsing.autostart\", false);\n", std::nullopt, false},
        {"user_pref(\"browser.startup.page\", 3);\n", std::nullopt, false},
        // Any other form of the name cannot be read with certainty.
        {"user_pref(\"browser.privatebrowsing.autostart\", 1);", std::nullopt, true},
        {"pref(\"browser.privatebrowsing.autostart\", true);", std::nullopt, true},
        {"/* user_pref(\"browser.privatebrowsing.autostart\", true); */", std::nullopt, true},
        {"user_pref(\"browser.privatebrowsing.autostart\", true); user_pref(\"x\", 1);", std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto reading = BrowserProfilePrivacy::readAutostart(c.text);
        EXPECT_EQ(reading.autostart, c.autostart) << c.text;
        EXPECT_EQ(reading.malformed, c.malformed) << c.text;
    }
}

TEST(BrowserProfilePrivacy, AProfileIsPrivateByItsPreferencesUserJsWinning) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> prefs, user;
        Privacy expected;
    };
    const Case cases[] = {
        {"fresh", std::nullopt, std::nullopt, Privacy::ordinary},
        {"prefs", kNeverRemember, std::nullopt, Privacy::allPrivate},
        {"user", std::nullopt, kNeverRemember, Privacy::allPrivate},
        {"userOff", kNeverRemember, "user_pref(\"browser.privatebrowsing.autostart\", false);", Privacy::ordinary},
        {"garbled", "user_pref(\"browser.privatebrowsing.autostart\", maybe);", std::nullopt, Privacy::unreadable},
    };
    for (const auto& c : cases) {
        const fs::path profile = dir / c.name;
        fs::create_directories(profile);
        if (c.prefs) write(profile / "prefs.js", *c.prefs);
        if (c.user) write(profile / "user.js", *c.user);
        EXPECT_EQ(BrowserProfilePrivacy::firefoxProfilePrivacy(profile), c.expected) << c.name;
    }
    // What cannot be read counts as private: no folder, a pipe in a file's
    // place (which must not block), a file too large to be a preference file.
    EXPECT_EQ(BrowserProfilePrivacy::firefoxProfilePrivacy(dir / "missing"), Privacy::unreadable);
    fs::create_directories(dir / "pipe");
    ASSERT_EQ(::mkfifo((dir / "pipe" / "prefs.js").c_str(), 0600), 0);
    EXPECT_EQ(BrowserProfilePrivacy::firefoxProfilePrivacy(dir / "pipe"), Privacy::unreadable);
    fs::create_directories(dir / "huge");
    fs::resize_file((std::ofstream(dir / "huge" / "prefs.js"), dir / "huge" / "prefs.js"),
                    BrowserProfilePrivacy::kMaxFileBytes + 1);
    EXPECT_EQ(BrowserProfilePrivacy::firefoxProfilePrivacy(dir / "huge"), Privacy::unreadable);
    if (::geteuid() != 0) {
        fs::create_directories(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::none);
        EXPECT_EQ(BrowserProfilePrivacy::firefoxProfilePrivacy(dir / "closed"), Privacy::unreadable);
        fs::permissions(dir / "closed", fs::perms::owner_all);
    }
}

TEST(BrowserProfilePrivacy, FindsTheProfileAProcessRuns) {
    test::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path root = home / ".mozilla/firefox";
    write(root / "profiles.ini",
          "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n\n"
          "[Profile1]\nName=work\nIsRelative=0\nPath=" + (dir / "elsewhere").string() + "\nDefault=1\n\n"
          "[InstallF0DC299D809B9700]\nDefault=def.default-release\nLocked=1\n");
    write(root / "installs.ini", "[4F96D1932A9F858E]\nDefault=ghi.default-esr\n");
    const fs::path locked = dir / "locked";
    const auto firefoxRoots = BrowserProcesses::find("org.mozilla.firefox")->profileRoots;
    const auto profiles = [&](std::vector<std::string> arguments, std::vector<std::string> openFiles = {},
                              std::map<std::string, std::string> environment = {}) {
        BrowserProfilePrivacy::ProcessFacts facts;
        facts.readable = true;
        facts.arguments = std::move(arguments);
        facts.openFiles = std::move(openFiles);
        facts.environment = std::move(environment);
        facts.environment.emplace("HOME", home.string());
        facts.workingFolder = dir.path();
        return BrowserProfilePrivacy::firefoxProfiles(facts, firefoxRoots);
    };
    using Paths = std::vector<fs::path>;
    // The lock it holds names the profile, whatever its options say.
    EXPECT_EQ(profiles({"firefox", "-profile", "/x"}, {"/dev/null", (locked / ".parentlock").string()}), Paths{locked});
    EXPECT_EQ(profiles({"firefox", "--profile", "rel"}), Paths{dir / "rel"});
    EXPECT_EQ(profiles({"firefox", "-PROFILE=/abs"}), Paths{fs::path("/abs")});
    EXPECT_EQ(profiles({"firefox"}, {}, {{"XRE_PROFILE_PATH", "/restarted"}}), Paths{fs::path("/restarted")});
    EXPECT_EQ(profiles({"firefox", "-P", "work"}), Paths{dir / "elsewhere"});
    EXPECT_EQ(profiles({"firefox", "-P", "nobody"}), std::nullopt);
    // Without a say of its own, every default the installation lists.
    EXPECT_EQ(profiles({"firefox"}), (Paths{dir / "elsewhere", root / "def.default-release", root / "ghi.default-esr"}));
    BrowserProfilePrivacy::ProcessFacts homeless;
    homeless.readable = true;
    homeless.arguments = {"firefox"};
    EXPECT_EQ(BrowserProfilePrivacy::firefoxProfiles(homeless, firefoxRoots), std::nullopt);
}

TEST(BrowserProfilePrivacy, DecidesByTheProfileOrFailsClosed) {
    test::TempDir dir;
    const BrowserProfilePrivacy privacy({});
    write(dir / "private" / "user.js", kNeverRemember);
    fs::create_directories(dir / "plain");
    BrowserProfilePrivacy::ProcessFacts facts;
    facts.readable = true;
    facts.executable = "/usr/lib/firefox-esr/firefox-esr";
    facts.environment["HOME"] = (dir / "emptyhome").string();
    facts.arguments = {"firefox-esr", "-profile", (dir / "private").string()};
    EXPECT_EQ(privacy.decide(facts, firefox()), Privacy::allPrivate);
    facts.arguments = {"firefox-esr", "-profile", (dir / "plain").string()};
    EXPECT_EQ(privacy.decide(facts, firefox()), Privacy::ordinary);
    // A real Firefox whose profile nothing names, and a process that cannot be read.
    facts.arguments = {"firefox-esr"};
    EXPECT_EQ(privacy.decide(facts, firefox()), Privacy::unreadable);
    EXPECT_EQ(privacy.decide(BrowserProfilePrivacy::ProcessFacts{}, firefox()), Privacy::unreadable);
    // A window that only calls itself Firefox, of a program that is none, has no profile.
    facts.executable = "/usr/bin/some-editor";
    EXPECT_EQ(privacy.decide(facts, firefox()), Privacy::ordinary);
}

TEST(BrowserProfilePrivacy, ChromiumPoliciesForceIncognitoOrFailClosed) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        Privacy expected;
    };
    const Case cases[] = {
        {"forced", {{"a.json", R"({"HomepageLocation": "x"})"}, {"b.json", R"({"IncognitoModeAvailability": 2})"}},
         Privacy::allPrivate},
        {"disabled", {{"a.json", R"({"IncognitoModeAvailability": 1})"}}, Privacy::ordinary},
        {"notJson", {{"notes.txt", R"({"IncognitoModeAvailability": 2})"}}, Privacy::ordinary},
        {"broken", {{"a.json", R"({"IncognitoModeAvailability": )"}}, Privacy::unreadable},
        {"empty", {}, Privacy::ordinary},
    };
    for (const auto& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        for (const auto& [name, text] : c.files) write(folder / name, text);
        const std::vector<fs::path> folders{dir / "absent", folder};
        EXPECT_EQ(BrowserProfilePrivacy::policyPrivacy(folders), c.expected) << c.name;
        // An added folder reaches every Chromium-family browser, and no other.
        const BrowserProfilePrivacy privacy({folder});
        EXPECT_EQ(privacy.decide(BrowserProfilePrivacy::ProcessFacts{}, chrome()), c.expected) << c.name;
        EXPECT_EQ(privacy.decide(BrowserProfilePrivacy::ProcessFacts{}, *BrowserTable::find("com.brave.Browser")), c.expected) << c.name;
    }
    const fs::path notFolder = dir / "file";
    write(notFolder, "x");
    EXPECT_EQ(BrowserProfilePrivacy::policyPrivacy(std::vector<fs::path>{notFolder}), Privacy::unreadable);
}

TEST(BrowserProcesses, ABrowserIsKnownByItsExecutable) {
    struct Case {
        const char* path;
        const char* applicationId;  // null: no browser
    };
    const Case cases[] = {
        {"/usr/lib/firefox-esr/firefox-esr", "org.mozilla.firefox"},
        {"/usr/lib/firefox/firefox (deleted)", "org.mozilla.firefox"},
        {"/usr/lib/chromium/chromium", "com.google.Chrome"},
        {"/opt/google/chrome/chrome", "com.google.Chrome"},
        {"/opt/brave.com/brave/brave", "com.brave.Browser"},
        {"/usr/bin/gedit", nullptr},
        {"/usr/bin/firefox-wrapper", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const BrowserRow* row = BrowserProcesses::browserOfExecutable(c.path);
        EXPECT_EQ(row ? std::string(row->applicationId) : std::string(), c.applicationId ? c.applicationId : "") << c.path;
    }
    // Every row names a browser of the table.
    for (const auto& row : BrowserProcesses::rows())
        EXPECT_NE(BrowserTable::find(row.applicationId), nullptr) << row.applicationId;
    EXPECT_EQ(BrowserProcesses::browserOfProcess(::getpid()), nullptr);
}

TEST(BrowserProfilePrivacy, ExtraPolicyFoldersComeFromTheEnvironmentAbsoluteOnly) {
    ::setenv(BrowserProfilePrivacy::kExtraPolicyFoldersVariable, "/a/b:relative::/c", 1);
    EXPECT_EQ(BrowserProfilePrivacy::extraPolicyFoldersFromEnvironment(), (std::vector<fs::path>{"/a/b", "/c"}));
    ::unsetenv(BrowserProfilePrivacy::kExtraPolicyFoldersVariable);
    EXPECT_TRUE(BrowserProfilePrivacy::extraPolicyFoldersFromEnvironment().empty());
}

}  // namespace
}  // namespace tarnwick
