#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "app/AppResetManager.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class AppResetManagerTest : public ::testing::Test {
public:
    test::TempHome home;
    test::TempDir dir;
    fs::path dataFolder = dir / "data" / "tarnwick";
    fs::path savedState = dir / "state" / "window-state";
    Preferences preferences{dir / "config" / "preferences.json"};
    int keyDeletions = 0;
    bool keyDeletionFails = false;

    AppResetManager makeManager(fs::path dedicated = {}) {
        AppResetManager::Environment environment;
        environment.preferences = &preferences;
        environment.databasePathProvider = [this] { return dataFolder / "tarnwick.sqlite"; };
        environment.dedicatedFolderProvider = [this, dedicated] { return dedicated.empty() ? dataFolder : dedicated; };
        environment.deleteEncryptionKey = [this] {
            ++keyDeletions;
            if (keyDeletionFails) throw std::runtime_error("secret service locked");
        };
        environment.savedStatePathProvider = [this] { return std::optional<fs::path>(savedState); };
        return AppResetManager(std::move(environment));
    }

    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
};

TEST_F(AppResetManagerTest, TheKeysOfSetAsideFilesGoWithTheFiles) {
    auto secrets = std::make_shared<InMemorySecretStore>();
    const auto aside = dataFolder / "tarnwick.sqlite.unreadable-1700000000000";
    touch(aside);
    touch(dataFolder / "tarnwick.sqlite.unreadable-1700000000000-wal");
    const std::string asideAccount = database_open::setAsideKeyAccount(aside);
    secrets->write(KeychainStore::kService, asideAccount, SecretBytes{1, 2, 3}, "aside");
    secrets->write(KeychainStore::kService, KeychainStore::kBackupKeyAccount, SecretBytes{4}, "other");

    AppResetManager::Environment environment;
    environment.preferences = &preferences;
    environment.secretStore = secrets;
    environment.databasePathProvider = [this] { return dataFolder / "tarnwick.sqlite"; };
    environment.dedicatedFolderProvider = [this] { return dataFolder; };
    environment.deleteEncryptionKey = [] {};
    environment.savedStatePathProvider = [] { return std::nullopt; };
    AppResetManager manager(std::move(environment));
    manager.requestFullReset();
    manager.performFullResetIfPending();

    EXPECT_TRUE(fs::is_empty(dataFolder));
    EXPECT_EQ(secrets->read(KeychainStore::kService, asideAccount), std::nullopt);
    EXPECT_TRUE(secrets->read(KeychainStore::kService, KeychainStore::kBackupKeyAccount));
}

TEST_F(AppResetManagerTest, TheDatabaseAndBackupKeysGo) {
    auto secrets = std::make_shared<InMemorySecretStore>();
    for (const char* account : {KeychainStore::kDatabaseKeyAccount, KeychainStore::kBackupKeyAccount}) {
        secrets->write(KeychainStore::kService, account, SecretBytes{1}, account);
    }
    AppResetManager::Environment environment;
    environment.preferences = &preferences;
    environment.secretStore = secrets;
    environment.databasePathProvider = [this] { return dataFolder / "tarnwick.sqlite"; };
    environment.dedicatedFolderProvider = [this] { return dataFolder; };
    environment.savedStatePathProvider = [] { return std::nullopt; };
    AppResetManager manager(std::move(environment));
    manager.requestFullReset();
    manager.performFullResetIfPending();

    EXPECT_FALSE(secrets->read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount));
    EXPECT_FALSE(secrets->read(KeychainStore::kService, KeychainStore::kBackupKeyAccount));
    EXPECT_FALSE(manager.isResetPending());
}

TEST_F(AppResetManagerTest, TheRunningCopysLockStaysSoNoSecondCopyCanStart) {
    touch(dataFolder / "tarnwick.sqlite");
    touch(dataFolder / "tarnwick.lock");
    touch(dataFolder / "tarnwick.socket");
    auto manager = makeManager();
    manager.requestFullReset();
    manager.performFullResetIfPending();
    EXPECT_FALSE(fs::exists(dataFolder / "tarnwick.sqlite"));
    EXPECT_TRUE(fs::exists(dataFolder / "tarnwick.lock"));
    EXPECT_TRUE(fs::exists(dataFolder / "tarnwick.socket"));
    EXPECT_FALSE(manager.isResetPending());
}

TEST_F(AppResetManagerTest, NothingHappensWithoutARequest) {
    touch(dataFolder / "tarnwick.sqlite");
    preferences.set("showInMenuBar", false);
    makeManager().performFullResetIfPending();
    EXPECT_TRUE(fs::exists(dataFolder / "tarnwick.sqlite"));
    EXPECT_EQ(keyDeletions, 0);
    EXPECT_TRUE(preferences.hasStoredValue("showInMenuBar"));
}

TEST_F(AppResetManagerTest, ACompleteResetEmptiesTheFolderKeySettingsAndWindowStateAndKeepsOnlyTheFlag) {
    touch(dataFolder / "tarnwick.sqlite");
    touch(dataFolder / "tarnwick.sqlite-wal");
    touch(dataFolder / "backups" / "one.bak");
    touch(dataFolder / ".hidden");
    touch(savedState);
    touch(dir / "outside.txt");
    preferences.set("hasCompletedOnboarding", true);
    auto manager = makeManager();
    manager.requestFullReset();
    EXPECT_TRUE(manager.isResetPending());

    manager.performFullResetIfPending();
    EXPECT_TRUE(fs::exists(dataFolder));
    EXPECT_TRUE(fs::is_empty(dataFolder));
    EXPECT_EQ(keyDeletions, 1);
    EXPECT_FALSE(fs::exists(savedState));
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
    EXPECT_FALSE(preferences.hasStoredValue("hasCompletedOnboarding"));
    EXPECT_TRUE(preferences.hasStoredValue(AppResetManager::kPendingFullResetKey));
    EXPECT_FALSE(preferences.boolean(AppResetManager::kPendingFullResetKey));
    EXPECT_FALSE(manager.isResetPending());

    // The flag is in the file too.
    Preferences reloaded(dir / "config" / "preferences.json");
    EXPECT_FALSE(reloaded.boolean(AppResetManager::kPendingFullResetKey));
}

// The flag as it may stand in a settings file edited by hand: only the JSON
// `true` that "Delete Everything" writes deletes the history.
TEST_F(AppResetManagerTest, OnlyAStoredTrueDeletesTheHistory) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"true", true},   {"1", false},     {"\"yes\"", false}, {"\"true\"", false}, {"0", false},
        {"null", false},  {"[]", false},    {"{}", false},      {"false", false},    {"\"1\"", false},
        {"[true]", false}, {"1.0", false},  {"", false},
    };
    const fs::path file = dir / "config" / "preferences.json";
    fs::create_directories(file.parent_path());
    for (const auto& [value, deletes] : cases) {
        SCOPED_TRACE(value);
        touch(dataFolder / "tarnwick.sqlite");
        keyDeletions = 0;
        const std::string entry = *value ? std::string(",\"") + AppResetManager::kPendingFullResetKey + "\": " + value : "";
        writeFileAtomically(file, "{\"showInMenuBar\": true" + entry + "}");
        Preferences fromFile(file);
        ASSERT_EQ(fromFile.loadError(), std::nullopt);
        AppResetManager::Environment environment;
        environment.preferences = &fromFile;
        environment.databasePathProvider = [this] { return dataFolder / "tarnwick.sqlite"; };
        environment.dedicatedFolderProvider = [this] { return dataFolder; };
        environment.deleteEncryptionKey = [this] { ++keyDeletions; };
        environment.savedStatePathProvider = [] { return std::nullopt; };
        AppResetManager manager(std::move(environment));

        EXPECT_EQ(manager.isResetPending(), deletes);
        manager.performFullResetIfPending();
        EXPECT_EQ(fs::exists(dataFolder / "tarnwick.sqlite"), !deletes);
        EXPECT_EQ(keyDeletions, deletes ? 1 : 0);
        EXPECT_EQ(fromFile.hasStoredValue("showInMenuBar"), !deletes);
    }
}

TEST_F(AppResetManagerTest, AMissingDatabaseFolderStillCompletes) {
    preferences.set(AppResetManager::kPendingFullResetKey, true);
    makeManager().performFullResetIfPending();
    EXPECT_EQ(keyDeletions, 1);
    EXPECT_FALSE(preferences.boolean(AppResetManager::kPendingFullResetKey));
}

TEST_F(AppResetManagerTest, FailuresLeaveTheRequestPendingForTheNextLaunch) {
    struct Case {
        const char* name;
        std::function<void(AppResetManagerTest&)> arrange;
    };
    const std::vector<Case> cases{
        {"key deletion fails", [](AppResetManagerTest& t) { t.keyDeletionFails = true; }},
        {"saved state cannot be removed",
         [](AppResetManagerTest& t) {
             touch(t.savedState / "inner");
             fs::permissions(t.savedState, fs::perms::owner_read | fs::perms::owner_exec);
         }},
        {"an entry cannot be removed",
         [](AppResetManagerTest& t) {
             touch(t.dataFolder / "a");
             touch(t.dataFolder / "locked" / "inner");
             touch(t.dataFolder / "c");
             fs::permissions(t.dataFolder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dataFolder);
        fs::remove_all(savedState.parent_path());
        keyDeletionFails = false;
        c.arrange(*this);
        if (::geteuid() == 0 && std::string(c.name) != "key deletion fails") continue;  // root removes anything
        auto manager = makeManager();
        manager.requestFullReset();
        manager.performFullResetIfPending();
        EXPECT_TRUE(preferences.boolean(AppResetManager::kPendingFullResetKey));
        EXPECT_TRUE(manager.isResetPending());
        if (std::string(c.name) == "an entry cannot be removed") {
            EXPECT_FALSE(fs::exists(dataFolder / "a"));
            EXPECT_FALSE(fs::exists(dataFolder / "c"));
        }
        for (const auto& locked : {dataFolder / "locked", savedState}) {
            std::error_code ignored;
            fs::permissions(locked, fs::perms::owner_all, ignored);
        }
    }
}

TEST_F(AppResetManagerTest, RefusesToEmptyAFolderThatIsNotTheApplicationsOwn) {
    touch(dataFolder / "tarnwick.sqlite");
    auto manager = makeManager(dir / "elsewhere");
    fs::create_directories(dir / "elsewhere");
    manager.requestFullReset();
    manager.performFullResetIfPending();
    EXPECT_TRUE(fs::exists(dataFolder / "tarnwick.sqlite"));
    EXPECT_TRUE(manager.isResetPending());
}

}  // namespace
}  // namespace tarnwick
