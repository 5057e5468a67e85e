#include <gtest/gtest.h>

#include "models/DatabaseInstallIdentity.hpp"
#include "models/db/DatabasePool.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DatabaseInstallIdentityError::Kind;
using Decision = DatabaseInstallIdentity::SeedDecision::Kind;

namespace {

// Fails writes (not reads) while `failWrites` is set.
class WriteFailingSecretStore final : public SecretStore {
public:
    std::optional<SecretBytes> read(const std::string& s, const std::string& a) override { return inner.read(s, a); }
    void write(const std::string& s, const std::string& a, const SecretBytes& b, const std::string& l) override {
        if (failWrites) throw SecretStoreError(SecretStoreError::Kind::locked, "locked on purpose");
        inner.write(s, a, b, l);
    }
    bool remove(const std::string& s, const std::string& a) override { return inner.remove(s, a); }
    InMemorySecretStore inner;
    bool failWrites = false;
};

class InstallIdentityTest : public ::testing::Test {
public:
    void SetUp() override { pool_ = std::make_unique<DatabasePool>(databasePath(), keyedConfiguration()); }
    std::filesystem::path databasePath() const { return dir_ / "tarnwick.sqlite"; }
    std::filesystem::path sidecarPath() const { return dir_ / "install_identity.json"; }

    DatabaseInstallIdentity::SeedDecision evaluate() {
        return pool_->write(
            [&](Connection& db) { return DatabaseInstallIdentity::evaluate(db, databasePath(), keychain_); });
    }
    void seed(std::optional<std::string> existing = std::nullopt) {
        DatabaseInstallIdentity::seed(*pool_, databasePath(), existing, keychain_);
    }
    Kind evaluateError() {
        try {
            evaluate();
        } catch (const DatabaseInstallIdentityError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "evaluation succeeded";
        return Kind::installIdentityRollbackFailed;
    }
    std::optional<std::string> storedValue(const char* key) {
        return pool_->read([key](Connection& db) {
            if (!db.tableExists("local_install_identity")) return std::optional<std::string>();
            return db.fetchOne<std::string>("SELECT value FROM local_install_identity WHERE key = ?", key);
        });
    }
    void addTypedWord() {
        pool_->write([](Connection& db) {
            db.execute("CREATE TABLE IF NOT EXISTS word_events (word TEXT); INSERT INTO word_events VALUES ('x')");
        });
    }
    void editSidecar(const std::function<void(DatabaseInstallIdentitySidecar&)>& edit) {
        auto sidecar = *DatabaseInstallIdentity::readSidecar(databasePath());
        edit(sidecar);
        writeFileAtomically(sidecarPath(), sidecar.encoded());
    }

    TempDir dir_;
    WriteFailingSecretStore secrets_;
    KeychainStore keychain_{secrets_};
    std::unique_ptr<DatabasePool> pool_;
};

TEST_F(InstallIdentityTest, NewDatabaseIsSeededAndThenVerified) {
    const auto decision = evaluate();
    EXPECT_EQ(decision.kind, Decision::seed);
    EXPECT_EQ(decision.existingDatabaseID, std::nullopt);
    seed();

    const auto id = storedValue("db_instance_id");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36u);
    const auto sidecar = DatabaseInstallIdentity::readSidecar(databasePath());
    ASSERT_TRUE(sidecar);
    EXPECT_EQ(sidecar->databaseInstanceID, *id);
    EXPECT_EQ(sidecar->sidecarInstanceID, *id);
    EXPECT_EQ(sidecar->keychainNonce, DatabaseInstallIdentity::readNonce(keychain_));
    EXPECT_EQ(storedValue("adopted_at_ms"), std::to_string(sidecar->createdMs));
    EXPECT_EQ(pool_->read([](Connection& db) {
        return db.fetchOne<std::string>(
            "SELECT value = CAST(updated_ms AS TEXT) FROM local_install_identity WHERE key = 'adopted_at_ms'");
    }),
              "1");
    // Keys sorted, as the file is specified.
    const std::string text = readFile(sidecarPath());
    EXPECT_LT(text.find("createdMs"), text.find("databaseInstanceID"));
    EXPECT_LT(text.find("keychainNonce"), text.find("schemaVersion"));

    EXPECT_EQ(evaluate().kind, Decision::verified);
}

TEST_F(InstallIdentityTest, DatabaseWithWordsButNoIdentityRowsIsSeeded) {
    addTypedWord();
    EXPECT_EQ(evaluate().kind, Decision::seed);
}

TEST_F(InstallIdentityTest, LostSidecarRefusesAKnownDatabaseAndReseedsAnEmptyOneKeepingItsId) {
    seed();
    const auto id = storedValue("db_instance_id");
    std::filesystem::remove(sidecarPath());
    const auto decision = evaluate();
    EXPECT_EQ(decision.kind, Decision::seed);
    EXPECT_EQ(decision.existingDatabaseID, id);

    addTypedWord();
    EXPECT_EQ(evaluateError(), Kind::sidecarMissingForKnownDatabase);
}

TEST_F(InstallIdentityTest, DisagreementsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(InstallIdentityTest&)> damage;
        Kind expected;
    };
    const Case cases[] = {
        {"edited nonce", [](InstallIdentityTest& t) { t.editSidecar([](auto& s) { s.keychainNonce = "other"; }); },
         Kind::identityMismatch},
        {"sidecar of another instance",
         [](InstallIdentityTest& t) { t.editSidecar([](auto& s) { s.databaseInstanceID = "ELSEWHERE"; }); },
         Kind::identityMismatch},
        {"sidecar ids disagree",
         [](InstallIdentityTest& t) { t.editSidecar([](auto& s) { s.sidecarInstanceID = "ELSEWHERE"; }); },
         Kind::identityMismatch},
        {"nonce deleted",
         [](InstallIdentityTest& t) {
             t.keychain_.remove(KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);
         },
         Kind::keychainNonceMissing},
        {"nonce not UTF-8",
         [](InstallIdentityTest& t) {
             t.keychain_.save({0xff, 0xfe}, KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);
         },
         Kind::keychainNonceMissing},
        {"sidecar schema 2", [](InstallIdentityTest& t) { t.editSidecar([](auto& s) { s.schemaVersion = 2; }); },
         Kind::unreadableSidecar},
        {"sidecar not JSON", [](InstallIdentityTest& t) { writeFileAtomically(t.sidecarPath(), "{"); },
         Kind::unreadableSidecar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seed();
        c.damage(*this);
        EXPECT_EQ(evaluateError(), c.expected);
    }
}

TEST_F(InstallIdentityTest, UnreadableSidecarFailsEvenWithoutIdentityRows) {
    writeFileAtomically(sidecarPath(), "not json");
    EXPECT_EQ(evaluateError(), Kind::unreadableSidecar);
}

TEST_F(InstallIdentityTest, AFailedKeychainSaveRollsTheRowsBack) {
    seed();
    const auto id = storedValue("db_instance_id");
    const auto adopted = storedValue("adopted_at_ms");
    const auto sidecar = readFile(sidecarPath());
    secrets_.failWrites = true;
    EXPECT_THROW(seed("NEW-ID"), KeychainStoreError);
    EXPECT_EQ(storedValue("db_instance_id"), id);
    EXPECT_EQ(storedValue("adopted_at_ms"), adopted);
    EXPECT_EQ(readFile(sidecarPath()), sidecar);
}

TEST_F(InstallIdentityTest, AFailedSidecarWriteUndoesRowsNonceAndSidecar) {
    // First without any earlier identity: everything disappears again.
    std::filesystem::create_directories(dir_ / "install_identity.json.tmp" / "blocked");
    EXPECT_THROW(seed(), std::filesystem::filesystem_error);
    EXPECT_EQ(storedValue("db_instance_id"), std::nullopt);
    EXPECT_EQ(storedValue("adopted_at_ms"), std::nullopt);
    EXPECT_EQ(DatabaseInstallIdentity::readNonce(keychain_), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(sidecarPath()));

    // Then over an earlier identity: it comes back as it was.
    std::filesystem::remove_all(dir_ / "install_identity.json.tmp");
    seed();
    const auto id = storedValue("db_instance_id");
    const auto nonce = DatabaseInstallIdentity::readNonce(keychain_);
    const auto sidecar = readFile(sidecarPath());
    std::filesystem::create_directories(dir_ / "install_identity.json.tmp" / "blocked");
    EXPECT_THROW(seed(), std::filesystem::filesystem_error);
    EXPECT_EQ(storedValue("db_instance_id"), id);
    EXPECT_EQ(DatabaseInstallIdentity::readNonce(keychain_), nonce);
    EXPECT_EQ(readFile(sidecarPath()), sidecar);
    std::filesystem::remove_all(dir_ / "install_identity.json.tmp");
    EXPECT_EQ(evaluate().kind, Decision::verified);
}

TEST_F(InstallIdentityTest, ResolveKeepsTheStoredIdOrDrawsANewOne) {
    const auto fresh =
        pool_->write([](Connection& db) { return DatabaseInstallIdentity::resolveDatabaseInstanceID(db); });
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_EQ(storedValue("db_instance_id"), std::nullopt);  // nothing written
    seed();
    EXPECT_EQ(pool_->write([](Connection& db) { return DatabaseInstallIdentity::resolveDatabaseInstanceID(db); }),
              storedValue("db_instance_id"));
}

}  // namespace
