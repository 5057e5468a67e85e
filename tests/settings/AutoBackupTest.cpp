#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <nlohmann/json.hpp>

#include "models/db/StorageSpace.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "tests/settings/BackupTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::kPassphrase;
using test::kDayMs;


class AutoBackupTest : public ::testing::Test, public test::BackupFixture {
protected:
    BackupConfig config() { return backups->readBackupConfig().value(); }
    std::vector<fs::path> backupFiles() { return DatabaseBackupManager::listBackups(backupsFolder()); }
    nlohmann::json configJson() { return nlohmann::json::parse(readFile(backupsFolder() / "config.json")); }
    // A backup file dated `ageDays` before the fixture's clock.
    fs::path agedFile(const std::string& name, int ageDays) {
        const fs::path path = backupsFolder() / name;
        writeFileAtomically(path, "old");
        const auto date = std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs - ageDays * kDayMs));
        fs::last_write_time(path, std::chrono::file_clock::from_sys(date));
        return path;
    }
};

TEST_F(AutoBackupTest, WithoutConfigurationOrSwitchedOffARunMakesNothing) {
    backups->runAutoBackup();
    EXPECT_TRUE(fileNames(backupsFolder()).empty());

    backups->enableAutoBackup(kPassphrase);
    backups->forgetBackupKey();
    secrets->write(KeychainStore::kService, KeychainStore::kBackupKeyAccount, SecretBytes(32, 1), "key");
    backups->runAutoBackup();
    EXPECT_EQ(fileNames(backupsFolder()), std::set<std::string>{"config.json"});
    EXPECT_FALSE(config().lastBackupDate);
}

TEST_F(AutoBackupTest, ARunWritesAnImportableBackupOncePerLocalDay) {
    backups->enableAutoBackup(kPassphrase);
    // Five keys until a backup or an error is recorded.
    EXPECT_EQ(configJson().size(), 6u);  // with lastConfirmedAt
    backups->runAutoBackup();
    ASSERT_EQ(backupFiles().size(), 1u);
    const fs::path first = backupFiles().front();
    EXPECT_EQ(first.filename(), "tarnwick-backup-" + DatabaseBackupManager::fileStamp(nowMs) + ".tarnwick");
    EXPECT_EQ(config().lastBackupDate, nowMs);
    EXPECT_EQ(fs::status(backupsFolder()).permissions(), fs::perms::owner_all);

    nowMs += 1000;  // a second launch on the same day
    backups->runAutoBackup();
    EXPECT_EQ(backupFiles().size(), 1u);
    nowMs += kDayMs;
    backups->runAutoBackup();
    EXPECT_EQ(backupFiles().size(), 2u);

    // The backup restores like an export, with the backup passphrase.
    insertWord(*manager, "delta");
    backups->importDatabase(first, kPassphrase);
    EXPECT_EQ(words(*manager), (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST_F(AutoBackupTest, AMissingOrMalformedKeyIsRecordedAndTheLastBackupDateKept) {
    backups->enableAutoBackup(kPassphrase);
    backups->runAutoBackup();
    const auto lastBackup = config().lastBackupDate;
    for (const bool shortKey : {false, true}) {
        SCOPED_TRACE(shortKey ? "31-byte key" : "no key");
        nowMs += kDayMs;
        if (shortKey) secrets->write(KeychainStore::kService, KeychainStore::kBackupKeyAccount, SecretBytes(31, 1), "k");
        else secrets->remove(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
        backups->runAutoBackup();
        EXPECT_EQ(config().lastError, "Backup key unavailable. Re-enter backup passphrase.");
        EXPECT_EQ(config().lastBackupDate, lastBackup);
        EXPECT_EQ(backupFiles().size(), 1u);
    }
}

TEST_F(AutoBackupTest, FailuresAreRecordedAndASuccessfulRunClearsThem) {
    backups->enableAutoBackup(kPassphrase);
    auto stored = config();
    const std::string goodSalt = stored.salt;
    stored.salt = DatabaseBackupManager::encodeSalt(std::vector<std::uint8_t>(12, 4));
    backups->writeBackupConfig(stored);
    backups->runAutoBackup();
    EXPECT_EQ(config().lastError, "The export file contains invalid encryption metadata.");
    EXPECT_TRUE(backupFiles().empty());

    stored.salt = goodSalt;
    backups->writeBackupConfig(stored);
    secrets->failWith(SecretStoreError::Kind::locked);
    backups->runAutoBackup();
    EXPECT_TRUE(config().lastError.has_value());
    secrets->failWith(std::nullopt);

    backups->runAutoBackup();
    EXPECT_EQ(backupFiles().size(), 1u);
    EXPECT_FALSE(configJson().contains("lastError"));
}

// A backup on a full disk, at any step of its writing: the run records that
// the backups folder is full, leaves no half-written file there, keeps the
// last backup's date, and the next run with room writes the backup.
TEST_F(AutoBackupTest, ABackupTheDiskFailsIsRecordedAndLeavesNoHalfFile) {
    backups->enableAutoBackup(kPassphrase);
    backups->runAutoBackup();
    const auto lastBackup = config().lastBackupDate;
    nowMs += kDayMs;
    for (const FileOperation operation : {FileOperation::write, FileOperation::sync, FileOperation::rename}) {
        SCOPED_TRACE(static_cast<int>(operation));
        FaultInjection::failNext(operation, FileFault::noSpace, 1, "tarnwick-backup-");
        backups->runAutoBackup();
        EXPECT_EQ(config().lastError, OutOfSpaceError(backupsFolder(), "back up your typing history").what());
        EXPECT_EQ(config().lastBackupDate, lastBackup);
        EXPECT_EQ(backupFiles().size(), 1u);
        EXPECT_EQ(fileNames(backupsFolder()).size(), 2u);  // the first backup and config.json
    }
    FaultInjection::disarm();
    backups->runAutoBackup();
    EXPECT_EQ(backupFiles().size(), 2u);
    EXPECT_FALSE(configJson().contains("lastError"));
}

TEST_F(AutoBackupTest, TheBackupsFolderIsTightenedToTheOwner) {
    fs::create_directories(backupsFolder());
    fs::permissions(backupsFolder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    backups->backupStatus();
    EXPECT_EQ(fs::status(backupsFolder()).permissions(), fs::perms::owner_all);
}

// Pruning keeps the three newest and the newest at least a week old; other
// files are not backups.
TEST_F(AutoBackupTest, PruningKeepsTheThreeNewestAndOneWeekOldCopy) {
    struct Case {
        const char* name;
        std::vector<int> ageDays;  // one backup file per entry
        std::set<int> kept;        // by age
    };
    const std::vector<Case> cases = {
        {"three or fewer stay", {0, 1, 2}, {0, 1, 2}},
        {"four recent: the oldest goes", {0, 1, 2, 3}, {0, 1, 2}},
        {"a week-old copy stays", {0, 1, 2, 3, 8, 9}, {0, 1, 2, 8}},
        {"one of the newest is already old", {0, 1, 10, 11, 12}, {0, 1, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backupsFolder());
        fs::create_directories(backupsFolder());
        for (int age : c.ageDays) agedFile("b" + std::to_string(age) + ".tarnwick", age);
        agedFile("notes.txt", 30);
        agedFile(".hidden.tarnwick", 30);
        DatabaseBackupManager::pruneBackups(backupsFolder(), nowMs);
        std::set<std::string> expected{"notes.txt", ".hidden.tarnwick"};
        for (int age : c.kept) expected.insert("b" + std::to_string(age) + ".tarnwick");
        EXPECT_EQ(fileNames(backupsFolder()), expected);
    }
}

// The switch as a hand-edited config.json may hold it: only a stored true
// runs a backup, and with it the pruning that deletes older copies.
TEST_F(AutoBackupTest, OnlyAStoredTrueSwitchBacksUpAndPrunes) {
    backups->enableAutoBackup(kPassphrase);
    const auto enabled = configJson();
    for (const char* value : {"true", "1", "\"yes\"", "\"true\"", "0", "null", "[]", "{}", "false", "missing"}) {
        SCOPED_TRACE(value);
        for (const auto& file : backupFiles()) fs::remove(file);
        for (int age : {1, 2, 3, 4}) agedFile("b" + std::to_string(age) + ".tarnwick", age);
        auto edited = enabled;
        if (std::string(value) == "missing") edited.erase("autoBackupEnabled");
        else edited["autoBackupEnabled"] = nlohmann::json::parse(value);
        writeFileAtomically(backupsFolder() / "config.json", edited.dump());
        backups->runAutoBackup();
        const bool runs = std::string(value) == "true";
        std::set<std::string> aged;
        for (const auto& file : backupFiles()) aged.insert(file.filename().string());
        if (runs) {
            // The new one and the two newest of the old: the three newest stay.
            EXPECT_EQ(aged.size(), 3u);
            EXPECT_TRUE(aged.contains("b1.tarnwick") && aged.contains("b2.tarnwick"));
        } else {
            EXPECT_EQ(aged, (std::set<std::string>{"b1.tarnwick", "b2.tarnwick", "b3.tarnwick", "b4.tarnwick"}));
        }
    }
}

// A config.json that cannot be read as the backups' settings is named in
// the program's words, kept as it is with every backup, and turning backups
// off or on again writes it anew.
TEST_F(AutoBackupTest, ADamagedSettingsFileIsNamedAndKeptUntilWrittenAnew) {
    backups->enableAutoBackup(kPassphrase);
    agedFile("b1.tarnwick", 1);
    const fs::path file = backupsFolder() / "config.json";
    auto edited = configJson();
    edited["autoBackupEnabled"] = "yes";
    for (const std::string& text : {edited.dump(), std::string("{\"autoBackupEnabled\": tr"), std::string("[]")}) {
        SCOPED_TRACE(text);
        writeFileAtomically(file, text);
        try {
            backups->backupStatus();
            ADD_FAILURE() << "read as settings";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "The backup settings file " + file.string() +
                                                     " is damaged. Turn automatic backups on again to write it anew.");
        }
        backups->runAutoBackup();
        EXPECT_EQ(readFile(file), text);
        EXPECT_EQ(fileNames(backupsFolder()), (std::set<std::string>{"b1.tarnwick", "config.json"}));
    }
    backups->forgetBackupKey();
    EXPECT_FALSE(backups->backupStatus().autoBackupEnabled);
    writeFileAtomically(file, "[]");
    backups->enableAutoBackup(kPassphrase);
    EXPECT_TRUE(backups->backupStatus().autoBackupEnabled);
}

// Each open of the database queues one run, as the program wires it.
TEST_F(AutoBackupTest, OpeningTheDatabaseRunsABackup) {
    backups->enableAutoBackup(kPassphrase);
    manager->shutdown();
    auto deps = dependencies();
    auto holder = std::make_shared<std::weak_ptr<DatabaseBackupManager>>();
    deps.runAutoBackup = [holder] {
        if (auto self = holder->lock()) self->scheduleAutoBackup();
    };
    manager = DatabaseManager::create(std::move(deps));
    backups = makeBackups();
    *holder = backups;
    manager->openDatabase(true);
    // The run was queued from the task pool; wait for it to reach the queue.
    for (int i = 0; i < 3000 && backupFiles().empty(); ++i) {
        backups->drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(backupFiles().size(), 1u);
}

}  // namespace
}  // namespace tarnwick
