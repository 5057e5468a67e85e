#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "models/db/DatabasePool.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

std::ptrdiff_t positionOf(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
}

TEST(MigrationRegistryTest, RegistersOneHundredAndOneMigrationsInShippedOrder) {
    const auto ids = appMigrator().identifiers();
    ASSERT_EQ(ids.size(), AppMigrations::kMigrationCount);
    EXPECT_EQ(ids.front(), "v1");
    EXPECT_EQ(ids.back(), "v108_summaries_skip_unread_classification_source");
    EXPECT_EQ(positionOf(ids, "v40_insight_unlock_platform"), positionOf(ids, "v40_problem_word_key_indexes") + 1);
    EXPECT_EQ(positionOf(ids, "v68_pathology_mastery"), positionOf(ids, "v65_letter_trigrams_table") + 1);
    EXPECT_EQ(positionOf(ids, "v14_realWordFlag"), 13);
    EXPECT_EQ(positionOf(ids, "v74_drill_writeback_aggregation_recompute"), 72);
    EXPECT_EQ(positionOf(ids, "v88_database_install_identity"), 85);
    for (const char* missing : {"v66", "v67", "v76"}) {
        EXPECT_TRUE(std::none_of(ids.begin(), ids.end(),
                                 [&](const std::string& id) { return id.rfind(std::string(missing) + "_", 0) == 0; }));
    }
}

// A changed statement anywhere in the list shows up here. Regenerate the file
// with TARNWICK_UPDATE_GOLDEN=1 after a deliberate change (a new migration).
TEST(MigrationRegistryTest, NewDatabaseMatchesTheGoldenSchemaAtVersion106) {
    MigratedDatabase database;
    database.migrateAll();
    EXPECT_EQ(database.applied().size(), 106u);
    const std::string dump = schemaDump(database.db());
    const auto golden = migrationTestData("schema_v106.txt");
    if (std::getenv("TARNWICK_UPDATE_GOLDEN")) writeFileAtomically(golden, dump, 0644);
    EXPECT_EQ(dump, readFile(golden));

    database.migrateAll();
    EXPECT_EQ(schemaDump(database.db()), dump);
    EXPECT_EQ(database.applied().size(), 106u);
}

TEST(MigrationRegistryTest, PartlyMigratedDatabaseAppliesOnlyTheRestInOrder) {
    MigratedDatabase database;
    database.migrateThrough("v40_problem_word_key_indexes");
    EXPECT_EQ(database.applied().size(), 40u);
    database.migrateAll();
    EXPECT_EQ(database.applied(), database.migrator().identifiers());
}

TEST(MigrationRegistryTest, PoolMigratesWithForeignKeysOffAndRestoresThem) {
    TempDir dir;
    DatabasePool pool(dir.path() / "app.sqlite", keyedConfiguration());
    AppMigrations::migrate(pool, appMigrator());
    pool.read([](Connection& db) {
        EXPECT_EQ(DatabaseMigrator::appliedIdentifiers(db).size(), AppMigrations::kMigrationCount);
        EXPECT_EQ(db.fetchOne<int>("PRAGMA foreign_keys"), 1);
        return 0;
    });
    pool.write([](Connection& db) {
        EXPECT_EQ(db.fetchOne<int>("PRAGMA foreign_keys"), 1);
        EXPECT_THROW(db.execute("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, "
                                "rationale, created_at_ms) VALUES (999, 0, 'x', 'key', 'fingerDrill', 'r', 0)"),
                     DatabaseError);
    });
}

TEST(MigrationRegistryTest, FailingMigrationRollsBackWholeAndIsNamed) {
    MigratedDatabase database;
    database.migrateThrough("v40_problem_word_key_indexes");
    // A leftover table of the same name makes the platform migration fail
    // after its first statements ran.
    database.db().execute("CREATE TABLE insight_pb_metrics (x INTEGER)");
    const auto before = database.applied();
    try {
        database.migrateAll();
        FAIL() << "migration should fail";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("v40_insight_unlock_platform"), std::string::npos) << error.what();
    }
    EXPECT_EQ(database.applied(), before);
    EXPECT_FALSE(database.db().tableExists("insight_unlocks"));
    EXPECT_TRUE(database.db().isAutocommit());
}

TEST(MigrationRegistryTest, ForeignKeyViolationLeftByAMigrationFailsIt) {
    MigratedDatabase database;
    database.migrateThrough("v89_training_exercise_format");
    database.db().execute(
        "INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, rationale, created_at_ms) "
        "VALUES (42, 0, 'th', 'bigram', 'fingerDrill', 'r', 0)");
    try {
        database.migrateAll();
        FAIL() << "migration should fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
        EXPECT_NE(std::string(error.what()).find("v90_trigram_target_type_checks"), std::string::npos);
    }
    EXPECT_EQ(database.applied().size(), 87u);
    EXPECT_TRUE(database.db().tableExists("curriculum_steps"));
    EXPECT_FALSE(database.db().tableExists("curriculum_steps_v90_old"));
}

}  // namespace
