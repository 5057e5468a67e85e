#include <gtest/gtest.h>

#include "app/ApplicationDatabase.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick::test {
namespace {

// An older database with two typed words, migrated forward through the
// application's schema: the drill word list decides which words are real.
TEST(ApplicationSchema, TheRealWordMigrationReadsTheDrillWordList) {
    WordListFixture words;
    words.write("wordlist-en.txt", {"hello", "world"});
    DatabaseManager::Dependencies dependencies;
    configureApplicationSchema(dependencies, words.list());
    ASSERT_TRUE(dependencies.registerMigrations);
    ASSERT_TRUE(dependencies.applyMigrations);
    DatabaseMigrator migrator;
    dependencies.registerMigrations(migrator);
    ASSERT_EQ(migrator.identifiers().size(), AppMigrations::kMigrationCount);

    Connection db(":memory:", Connection::OpenMode::readWriteCreate);
    const auto ids = migrator.identifiers();
    const auto v13 = std::find(ids.begin(), ids.end(), "v13_drillSessionsOverhaul");
    ASSERT_NE(v13, ids.end());
    AppMigrations::migrate(db, migrator, static_cast<std::size_t>(v13 - ids.begin()) + 1);
    db.execute(R"sql(
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, input_source_id)
VALUES (1, 1709553600000, 'com.example.editor', 'hello', 'hello', 0, 'US'),
       (2, 1709553601000, 'com.example.editor', 'qzxv', 'qzxv', 0, 'US');
)sql");
    AppMigrations::migrate(db, migrator);
    EXPECT_EQ(db.fetchColumn<std::int64_t>("SELECT is_real_word FROM word_events ORDER BY id"),
              (std::vector<std::int64_t>{1, 0}));
}

}  // namespace
}  // namespace tarnwick::test
