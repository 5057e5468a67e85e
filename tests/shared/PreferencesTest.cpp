#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> corruptCopies(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) found.push_back(entry.path());
    }
    return found;
}

}  // namespace

TEST(Preferences, TypedReadsFallBackToRegisteredDefaults) {
    test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    prefs.registerDefaults({{"captureEnabled", true}, {"wpmGoal", 60}, {"theme", "system"}});
    EXPECT_TRUE(prefs.boolean("captureEnabled"));
    EXPECT_FALSE(prefs.hasStoredValue("captureEnabled"));
    EXPECT_EQ(prefs.integer("wpmGoal"), 60);
    EXPECT_EQ(prefs.string("theme"), "system");
    EXPECT_FALSE(prefs.boolean("unknown"));
    EXPECT_EQ(prefs.integer("unknown"), 0);
    EXPECT_EQ(prefs.string("unknown"), std::nullopt);

    prefs.set("captureEnabled", false);
    EXPECT_FALSE(prefs.boolean("captureEnabled"));
    EXPECT_TRUE(prefs.hasStoredValue("captureEnabled"));
    prefs.remove("captureEnabled");
    EXPECT_TRUE(prefs.boolean("captureEnabled"));
}

TEST(Preferences, ConvertsBetweenKindsAsSettingsReadersExpect) {
    test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    struct Case {
        json value;
        bool asBool;
        std::int64_t asInt;
        double asReal;
    };
    const std::vector<Case> cases = {
        {true, true, 1, 1.0},    {false, false, 0, 0.0},   {3, true, 3, 3.0},      {0, false, 0, 0.0},
        {2.75, true, 2, 2.75},   {"yes", true, 0, 0.0},    {"TRUE", true, 0, 0.0}, {"no", false, 0, 0.0},
        {json::array(), false, 0, 0.0},
    };
    for (const auto& c : cases) {
        prefs.set("k", c.value);
        EXPECT_EQ(prefs.boolean("k"), c.asBool) << c.value;
        EXPECT_EQ(prefs.integer("k"), c.asInt) << c.value;
        EXPECT_DOUBLE_EQ(prefs.real("k"), c.asReal) << c.value;
    }
    prefs.set("list", json::array({"a", 1, "b"}));
    EXPECT_EQ(prefs.stringArray("list"), (std::vector<std::string>{"a", "b"}));
}

TEST(Preferences, SavesAtomicallyAndReloads) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    {
        Preferences prefs(file);
        prefs.set("excludedApps", json::array({"org.keepassxc.KeePassXC"}));
        prefs.set("launchAtLogin", true);
        ASSERT_TRUE(prefs.synchronize());
        EXPECT_EQ(json::parse(readFile(file))["launchAtLogin"], true);
        prefs.set("launchAtLogin", false);
    }  // destruction saves what is pending
    Preferences again(file);
    EXPECT_EQ(again.loadError(), std::nullopt);
    EXPECT_FALSE(again.boolean("launchAtLogin"));
    EXPECT_TRUE(again.hasStoredValue("launchAtLogin"));
    EXPECT_EQ(again.stringArray("excludedApps"), std::vector<std::string>{"org.keepassxc.KeePassXC"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Preferences, ACorruptFileIsKeptAsideWithAClearErrorAndDefaultsApply) {
    // Valid JSON beyond the limits counts as damaged too: nested deeper than
    // any setting, or far larger than settings ever are.
    const std::string deep = "{\"captureEnabled\": " + std::string(40, '[') + std::string(40, ']') + "}";
    const std::string huge = "{\"captureEnabled\": \"" + std::string(Preferences::kMaxFileBytes, 'x') + "\"}";
    for (const std::string& bad : {std::string("{\"captureEnabled\": fal"), std::string("[1, 2, 3]"),
                                   std::string("\xff\xfe garbage"), deep, huge}) {
        test::TempDir dir;
        const fs::path file = dir / "preferences.json";
        writeFileAtomically(file, bad);
        Preferences prefs(file);
        prefs.registerDefaults({{"captureEnabled", true}});
        ASSERT_TRUE(prefs.loadError().has_value()) << bad.substr(0, 40);
        EXPECT_NE(prefs.loadError()->find("damaged"), std::string::npos);
        EXPECT_TRUE(prefs.boolean("captureEnabled"));
        const auto aside = corruptCopies(dir.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside.front()), bad);  // the stored bytes are not lost

        prefs.set("captureEnabled", false);  // and new settings save normally
        ASSERT_TRUE(prefs.synchronize());
        EXPECT_EQ(json::parse(readFile(file))["captureEnabled"], false);
        EXPECT_EQ(readFile(aside.front()), bad);
    }
}

TEST(Preferences, WritesCompactJsonAndReadsStringsWithBracketsAsTheyAre) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    const std::string nested = R"({"a": [[1]], "label": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ \" {{"})";
    writeFileAtomically(file, nested);
    Preferences prefs(file);
    EXPECT_EQ(prefs.loadError(), std::nullopt);
    prefs.set("launchAtLogin", true);
    ASSERT_TRUE(prefs.synchronize());
    const std::string saved = readFile(file);
    EXPECT_EQ(saved.find('\n'), std::string::npos);
    EXPECT_EQ(saved.find(": "), std::string::npos);
    EXPECT_EQ(json::parse(saved)["launchAtLogin"], true);
}

// A named pipe or an endless device where the settings belong: read without
// waiting or without end, said by name, the defaults apply and it stays as it was.
TEST(Preferences, APipeOrADeviceInPlaceOfTheFileIsNamedAndKept) {
    for (const char* kind : {"named pipe", "device"}) {
        SCOPED_TRACE(kind);
        test::TempDir dir;
        const fs::path file = dir / "preferences.json";
        if (std::string(kind) == "named pipe") ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else fs::create_symlink("/dev/zero", file);
        Preferences prefs(file);
        prefs.registerDefaults({{"captureEnabled", true}});
        ASSERT_TRUE(prefs.loadError().has_value());
        EXPECT_NE(prefs.loadError()->find(file.string() + " is a " + kind), std::string::npos) << *prefs.loadError();
        EXPECT_TRUE(prefs.boolean("captureEnabled"));
        prefs.set("captureEnabled", false);
        EXPECT_FALSE(prefs.synchronize());
        EXPECT_EQ(fs::symlink_status(file).type(),
                  std::string(kind) == "named pipe" ? fs::file_type::fifo : fs::file_type::symlink);
        EXPECT_TRUE(corruptCopies(dir.path()).empty());
    }
}

TEST(Preferences, AnUnreadableFileIsNeverOverwritten) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    fs::create_directory(file);  // reading a folder fails, even as root
    Preferences prefs(file);
    ASSERT_TRUE(prefs.loadError().has_value());
    prefs.set("captureEnabled", true);
    EXPECT_TRUE(prefs.boolean("captureEnabled"));  // still usable in memory
    EXPECT_FALSE(prefs.synchronize());
    EXPECT_TRUE(fs::is_directory(file));
}

TEST(Preferences, AFailedSaveIsReported) {
    test::TempDir dir;
    writeFileAtomically(dir / "blocker", "x");
    Preferences prefs(dir / "blocker" / "preferences.json");  // its folder is a file
    prefs.set("a", 1);
    EXPECT_FALSE(prefs.synchronize());
    ASSERT_TRUE(prefs.lastSaveError().has_value());
    EXPECT_NE(prefs.lastSaveError()->find("could not be saved"), std::string::npos);
}

// A save the disk fails at any step keeps the old file whole and says why;
// the next synchronize, with room again, saves what was set meanwhile.
TEST(Preferences, ASaveTheDiskFailsKeepsTheOldFileAndIsMadeAgainLater) {
    for (const auto operation : {FileOperation::write, FileOperation::sync, FileOperation::rename}) {
        SCOPED_TRACE(static_cast<int>(operation));
        test::TempDir dir;
        const fs::path file = dir / "preferences.json";
        Preferences prefs(file);
        prefs.set("a", 1);
        ASSERT_TRUE(prefs.synchronize());
        const std::string old = readFile(file);

        // The save, and the synchronize's second try, both fail.
        FaultInjection::failNext(operation, FileFault::noSpace, 2, "preferences.json");
        prefs.set("a", 2);
        EXPECT_FALSE(prefs.synchronize());
        EXPECT_EQ(readFile(file), old);
        ASSERT_TRUE(prefs.lastSaveError().has_value());
        EXPECT_NE(prefs.lastSaveError()->find("could not be saved"), std::string::npos);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

        EXPECT_TRUE(prefs.synchronize());
        EXPECT_FALSE(prefs.lastSaveError().has_value());
        EXPECT_EQ(Preferences(file).integer("a"), 2);
    }
}

TEST(Preferences, NotifiesObserversOfTheChangedKeyOnly) {
    test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    int captureChanges = 0;
    std::vector<std::string> anyChanges;
    auto a = prefs.observe("captureEnabled", [&] { ++captureChanges; });
    auto b = prefs.changed().connect([&](const std::string& key) { anyChanges.push_back(key); });
    prefs.set("captureEnabled", false);
    prefs.set("captureEnabled", false);  // unchanged: no notification
    prefs.set("other", 1);
    prefs.remove("captureEnabled");
    prefs.remove("captureEnabled");  // nothing stored: no notification
    EXPECT_EQ(captureChanges, 2);
    EXPECT_EQ(anyChanges, (std::vector<std::string>{"captureEnabled", "other", "captureEnabled"}));
}

TEST(Preferences, ConcurrentWritersLoseNoKey) {
    test::TempDir dir;
    const fs::path file = dir / "preferences.json";
    {
        Preferences prefs(file);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) prefs.set("k" + std::to_string(t) + "_" + std::to_string(i), i);
            });
        }
        for (auto& w : writers) w.join();
        ASSERT_TRUE(prefs.synchronize());
    }
    Preferences again(file);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(again.integer("k" + std::to_string(t) + "_49"), 49);
    EXPECT_EQ(json::parse(readFile(file)).size(), 200u);
}
