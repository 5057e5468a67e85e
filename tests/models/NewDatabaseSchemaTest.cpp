#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "models/DatabaseInstallIdentity.hpp"
#include "models/migrations/MigrationSupport.hpp"
#include "models/migrations/NewDatabaseSchema.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/MigrationTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

using migration_support::nowMilliseconds;

// The first line where two scripts part, for a message a reader can act on.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream left(expected), right(actual);
    std::string a, b;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, a));
        const bool moreRight = static_cast<bool>(std::getline(right, b));
        if (!moreLeft && !moreRight) return "no difference";
        if (!moreLeft || !moreRight || a != b) {
            return "line " + std::to_string(line) + ":\n  migrations: " + (moreLeft ? a : "<end>") +
                   "\n  script:     " + (moreRight ? b : "<end>");
        }
    }
}

// What the migrations leave in an empty database when each one runs in turn.
std::string renderedFromTheMigrations(AppMigrations::WordSetProvider wordSets = smallWordSet()) {
    MigratedDatabase database(std::move(wordSets));
    const auto from = nowMilliseconds();
    // A database that is not empty any more gets the rest one by one.
    database.migrateThrough("v1");
    database.migrateAll();
    const auto to = nowMilliseconds();
    return NewDatabaseSchema::render(database.db(), from, to);
}

// The script compiled in is what the migrations make today. After a change to
// the migrations, scripts/make-new-database-schema renders it again (it runs
// this test with TARNWICK_WRITE_NEW_DATABASE_SCHEMA set to the file's path).
TEST(NewDatabaseSchemaTest, TheScriptIsWhatTheMigrationsLeaveInAnEmptyDatabase) {
    const std::string rendered = renderedFromTheMigrations();
    if (const char* path = std::getenv("TARNWICK_WRITE_NEW_DATABASE_SCHEMA")) {
        writeFileAtomically(path, rendered, 0644);
        return;
    }
    EXPECT_TRUE(rendered == NewDatabaseSchema::script())
        << "src/models/migrations/new-database.sql is not what the migrations make; run "
           "scripts/make-new-database-schema. First difference at "
        << firstDifference(rendered, std::string(NewDatabaseSchema::script()));
    // The word list plays no part in an empty database.
    EXPECT_EQ(renderedFromTheMigrations({}), rendered);
    // Each creation stamp is the parameter, not a moment of the rendering.
    EXPECT_NE(rendered.find("VALUES ('replay_retention_last_cleanup_ms', CAST(:now_ms AS TEXT))"), std::string::npos);
}

TEST(NewDatabaseSchemaTest, AnEmptyDatabaseIsMadeFromTheScriptInOneStep) {
    MigratedDatabase database;
    const auto from = nowMilliseconds();
    database.migrateAll();
    const auto to = nowMilliseconds();
    EXPECT_EQ(database.applied(), database.migrator().identifiers());
    // The same objects, rows and stamps as the migrations one by one.
    const std::string rendered = NewDatabaseSchema::render(database.db(), from, to);
    EXPECT_TRUE(rendered == renderedFromTheMigrations()) << firstDifference(renderedFromTheMigrations(), rendered);
    // One step: the objects are numbered without the gaps that the
    // migrations' dropped and rebuilt tables leave.
    EXPECT_EQ(database.row("SELECT MAX(rowid) = COUNT(*) FROM sqlite_master"), "1");

    database.migrateAll();
    EXPECT_EQ(NewDatabaseSchema::render(database.db(), from, to), rendered);
}

// The install identity is written before the migrations run.
TEST(NewDatabaseSchemaTest, TheInstallIdentitysTableIsKeptWithItsRows) {
    MigratedDatabase database;
    database.db().execute(DatabaseInstallIdentity::kCreateTableSQL);
    database.db().execute("INSERT INTO local_install_identity VALUES ('database_instance_id', 'A1', 5)");
    const std::string before = database.row("SELECT sql FROM sqlite_master WHERE name = 'local_install_identity'");
    database.migrateAll();
    EXPECT_EQ(database.applied(), database.migrator().identifiers());
    EXPECT_EQ(database.row("SELECT MAX(rowid) = COUNT(*) FROM sqlite_master"), "1");
    EXPECT_EQ(database.row("SELECT sql FROM sqlite_master WHERE name = 'local_install_identity'"), before);
    EXPECT_EQ(database.rows("SELECT * FROM local_install_identity"), "database_instance_id|A1|5\n");

    // Any other object makes it a database of its own, migrated one by one.
    MigratedDatabase other;
    other.db().execute("CREATE TABLE unrelated (x)");
    other.migrateAll();
    EXPECT_EQ(other.applied(), other.migrator().identifiers());
    EXPECT_EQ(other.row("SELECT MAX(rowid) = COUNT(*) FROM sqlite_master"), "0");
}

TEST(NewDatabaseSchemaTest, AScriptThatRecordsOtherMigrationsIsNotUsed) {
    MigratedDatabase database;
    DatabaseMigrator migrator = appMigrator();
    migrator.registerMigration("v_later", [](Connection& db) { db.execute("CREATE TABLE later_probe (x)"); });
    AppMigrations::migrate(database.db(), migrator);
    EXPECT_EQ(database.applied(), migrator.identifiers());
    EXPECT_TRUE(database.db().tableExists("later_probe"));
    EXPECT_EQ(database.row("SELECT MAX(rowid) = COUNT(*) FROM sqlite_master"), "0");

    // Asked for the first migrations only, an empty database gets just those.
    MigratedDatabase early;
    early.migrateThrough("v2");
    EXPECT_EQ(early.applied(), (std::vector<std::string>{"v1", "v2"}));
}

TEST(NewDatabaseSchemaTest, AFailingStatementNamesItselfAndStopsTheScript) {
    MigratedDatabase database;
    const std::string script = "CREATE TABLE a (x);\nINSERT INTO missing VALUES (1);\nCREATE TABLE b (x);\n";
    try {
        NewDatabaseSchema::apply(database.db(), script, 0);
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(error.message().find("no such table: missing"), std::string::npos) << error.message();
        EXPECT_NE(error.sql().find("INSERT INTO missing"), std::string::npos) << error.sql();
    }
    EXPECT_TRUE(database.db().tableExists("a"));
    EXPECT_FALSE(database.db().tableExists("b"));
}

}  // namespace
