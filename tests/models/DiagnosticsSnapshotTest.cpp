#include <gtest/gtest.h>

#include "models/DatabaseRecovery.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
namespace fs = std::filesystem;

namespace {

class DiagnosticsSnapshotTest : public ::testing::Test, public ManagerFixture {};

TEST_F(DiagnosticsSnapshotTest, ReadsTheFactsOfTheFileWithoutChangingIt) {
    auto manager = openManager();
    insertWord(*manager, "one");
    insertWord(*manager, "two");
    manager->requireWriter()->write([](Connection& db) {
        db.execute("INSERT INTO data_repairs (status) VALUES ('requires_review'), ('done'), ('requires_review')");
    });
    manager->shutdown();
    const auto bytesBefore = readFile(databasePath());

    const auto snapshot = database_recovery::loadReadOnlyDiagnosticsSnapshot(*secrets, databasePath());
    EXPECT_EQ(snapshot.quickCheck, "ok");
    EXPECT_EQ(snapshot.userVersion, 0);
    EXPECT_GE(snapshot.tableCount, 6);
    EXPECT_EQ(snapshot.wordEventCount, 2);
    EXPECT_EQ(snapshot.dataRepairRequiresReviewCount, 2);
    EXPECT_EQ(readFile(databasePath()), bytesBefore);
}

TEST_F(DiagnosticsSnapshotTest, MissingTablesGiveNoneAndZero) {
    Connection db(":memory:", Connection::OpenMode::readWriteCreate);
    auto snapshot = database_recovery::makeReadOnlyDiagnosticsSnapshot(db);
    EXPECT_EQ(snapshot.wordEventCount, std::nullopt);
    EXPECT_EQ(snapshot.dataRepairRequiresReviewCount, 0);
    EXPECT_EQ(snapshot.tableCount, 0);
    db.execute("CREATE TABLE word_events (word TEXT)");
    snapshot = database_recovery::makeReadOnlyDiagnosticsSnapshot(db);
    EXPECT_EQ(snapshot.wordEventCount, 0);
}

TEST_F(DiagnosticsSnapshotTest, NeitherToolEverCreatesAKey) {
    openManager()->shutdown();
    secrets->remove(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    const auto itemsBefore = secrets->itemCount();
    EXPECT_THROW(database_recovery::loadReadOnlyDiagnosticsSnapshot(*secrets, databasePath()), DatabaseError);
    EXPECT_THROW(database_recovery::reseedInstallIdentity(*secrets, databasePath()), DatabaseError);
    EXPECT_EQ(secrets->itemCount(), itemsBefore);
    EXPECT_EQ(storedKey(), std::nullopt);
}

TEST_F(DiagnosticsSnapshotTest, ReseedAdoptsThePresentFileKeepingItsInstanceId) {
    auto manager = openManager();
    insertWord(*manager, "one");
    const auto instanceID = manager->requireReader()->read([](Connection& db) {
        return db.fetchOne<std::string>("SELECT value FROM local_install_identity WHERE key = 'db_instance_id'");
    });
    manager->shutdown();
    fs::remove(databasePath().parent_path() / "install_identity.json");
    EXPECT_THROW(makeManager()->openDatabase(true), DatabaseInstallIdentityError);

    database_recovery::reseedInstallIdentity(*secrets, databasePath());
    const auto sidecar = DatabaseInstallIdentity::readSidecar(databasePath());
    ASSERT_TRUE(sidecar);
    EXPECT_EQ(sidecar->databaseInstanceID, instanceID);
    auto reopened = openManager();  // passes the identity check now
    EXPECT_EQ(words(*reopened), std::vector<std::string>{"one"});
    reopened->shutdown();
}

}  // namespace
