#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/settings/BackupTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::backupErrorOf;
using test::kPassphrase;
using test::kDayMs;


class BackupPassphraseTest : public ::testing::Test, public test::BackupFixture {
protected:
    BackupConfig config() { return backups->readBackupConfig().value(); }
    // Whether the stored key is the one the passphrase gives with the stored salt.
    bool keyMatchesConfig(std::string_view passphrase) {
        const auto salt = DatabaseBackupManager::decodeSalt(config().salt);
        return salt && backupKey() == DatabaseBackupManager::deriveBackupKey(passphrase, *salt);
    }
};

TEST_F(BackupPassphraseTest, WithoutAPassphraseBackupsShowOffWhateverThePreference) {
    fs::create_directories(backupsFolder());
    writeFileAtomically(backupsFolder() / "old.tarnwick", "x");
    for (const bool preferred : {false, true}) {
        preferences.set("autoBackupEnabled", preferred);
        EXPECT_EQ(backups->backupStatus(), (BackupStatus{false, std::nullopt, 1, std::nullopt, false}));
    }
    preferences.remove("autoBackupEnabled");
    EXPECT_EQ(backups->backupStatus(), (BackupStatus{false, std::nullopt, 1, std::nullopt, false}));
}

TEST_F(BackupPassphraseTest, ConfirmationFallsDueAfterNinetyDays) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<std::int64_t> confirmedAgoMs;
        bool due;
    };
    const std::vector<Case> cases = {
        {"confirmed just now", true, 0, false},
        {"one millisecond short of 90 days", true, 7775999999, false},
        {"90 days", true, 7776000000, true},
        {"in the future", true, -kDayMs, false},
        {"never confirmed, on", true, std::nullopt, true},
        {"never confirmed, off", false, std::nullopt, false},
        {"off, confirmed long ago", false, 100 * kDayMs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupConfig stored;
        stored.autoBackupEnabled = c.enabled;
        if (c.confirmedAgoMs) stored.lastConfirmedAt = nowMs - *c.confirmedAgoMs;
        backups->writeBackupConfig(stored);
        const auto status = backups->backupStatus();
        EXPECT_EQ(status.needsPassphraseConfirmation, c.due);
        EXPECT_EQ(status.autoBackupEnabled, c.enabled);
    }
}

TEST_F(BackupPassphraseTest, TurningOnAndConfirming) {
    // Never set up: confirming any long enough passphrase turns backups on.
    EXPECT_TRUE(backups->confirmBackupPassphrase(kPassphrase));
    EXPECT_TRUE(keyMatchesConfig(kPassphrase));
    EXPECT_EQ(config().lastConfirmedAt, nowMs);
    EXPECT_FALSE(backups->backupStatus().needsPassphraseConfirmation);

    nowMs += 91 * kDayMs;
    EXPECT_TRUE(backups->backupStatus().needsPassphraseConfirmation);
    const auto before = config();
    EXPECT_FALSE(backups->confirmBackupPassphrase("another passphrase"));
    EXPECT_EQ(config(), before);  // nothing written
    EXPECT_TRUE(backups->confirmBackupPassphrase(std::string("\t ") + kPassphrase + " \n"));
    EXPECT_EQ(config().lastConfirmedAt, nowMs);
    EXPECT_EQ(backupErrorOf([&] { backups->confirmBackupPassphrase("short"); }), BackupError::invalidPassphrase);

    // The key deleted by other means: not confirmed, nothing written.
    secrets->remove(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
    const auto withoutKey = config();
    EXPECT_FALSE(backups->confirmBackupPassphrase(kPassphrase));
    EXPECT_EQ(config(), withoutKey);
}

TEST_F(BackupPassphraseTest, TurningOffKeepsFilesAndDeletesTheKeyAndAnEmptySaltIsInvalid) {
    backups->forgetBackupKey();  // before ever turning on
    EXPECT_EQ(config(), BackupConfig{});
    // The optional keys are left out, not written as null.
    EXPECT_EQ(nlohmann::json::parse(readFile(backupsFolder() / "config.json")).size(), 5u);
    backups->forgetBackupKey();  // twice is fine
    EXPECT_FALSE(backups->confirmBackupPassphrase(kPassphrase));  // no key
    secrets->write(KeychainStore::kService, KeychainStore::kBackupKeyAccount, SecretBytes(32, 1), "key");
    EXPECT_EQ(backupErrorOf([&] { backups->confirmBackupPassphrase(kPassphrase); }), BackupError::invalidSalt);

    backups->enableAutoBackup(kPassphrase);
    backups->runAutoBackup();
    backups->forgetBackupKey();
    EXPECT_FALSE(backupKey());
    EXPECT_FALSE(config().autoBackupEnabled);
    EXPECT_EQ(backups->backupStatus().backupCount, 1);
}

TEST_F(BackupPassphraseTest, ChangingThePassphraseReplacesKeySaltAndOldBackups) {
    backups->enableAutoBackup(kPassphrase);
    backups->runAutoBackup();
    EXPECT_EQ(backupErrorOf([&] { backups->changeBackupPassphrase("short"); }), BackupError::invalidPassphrase);
    EXPECT_TRUE(keyMatchesConfig(kPassphrase));

    backups->changeBackupPassphrase("a new backup passphrase");
    EXPECT_TRUE(keyMatchesConfig("a new backup passphrase"));
    EXPECT_EQ(backups->backupStatus(), (BackupStatus{true, std::nullopt, 0, std::nullopt, true}));
    // The next run backs up under the new key although one ran today.
    backups->runAutoBackup();
    EXPECT_EQ(backups->backupStatus().backupCount, 1);
}

// A change while a run is under way never leaves a salt that does not belong
// to the stored key: the two take turns.
TEST_F(BackupPassphraseTest, ARunRacingAPassphraseChangeKeepsKeyAndSaltTogether) {
    backups->enableAutoBackup(kPassphrase);
    std::thread run([&] { backups->runAutoBackup(); });
    backups->changeBackupPassphrase("a new backup passphrase");
    run.join();
    EXPECT_TRUE(keyMatchesConfig("a new backup passphrase"));
}

TEST_F(BackupPassphraseTest, ASecretStoreFailureStopsTurningOnBeforeAnythingIsWritten) {
    secrets->failWith(SecretStoreError::Kind::unavailable);
    EXPECT_THROW(backups->enableAutoBackup(kPassphrase), KeychainStoreError);
    secrets->failWith(std::nullopt);
    EXPECT_FALSE(backups->readBackupConfig());
}

}  // namespace
}  // namespace tarnwick
