#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

TEST(QuerySettingsRowsTest, SaveSettingWritesOneRowPerExactKey) {
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);

    settings_queries::saveSetting(*manager, "k", "1");
    settings_queries::saveSetting(*manager, "k", "2");
    const auto read = [&](const std::string& key) {
        return manager->requireReader()->read([&](Connection& db) { return Setting::fetchValue(db, key); });
    };
    EXPECT_EQ(read("k"), "2");
    EXPECT_EQ(read("K"), std::nullopt);
    EXPECT_EQ(read("never"), std::nullopt);
    EXPECT_EQ(manager->requireReader()->read(
                  [](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM settings WHERE key = 'k'"); }),
              1);

    manager->shutdown();
    EXPECT_THROW(settings_queries::saveSetting(*manager, "k", "3"), DatabaseError);
    EXPECT_EQ(manager->activeAsyncOperationCount(), 0);
}

TEST(QuerySettingsRowsTest, UpsertReplacesEveryColumnOfAnExistingRow) {
    test::RecordDatabase database;
    Connection& db = database.db();

    ExcludedApp::upsert(db, {"org.example.Vault", "Vault", 1000});
    ExcludedApp::upsert(db, {"org.example.Vault", std::nullopt, 2000});
    EXPECT_EQ(database.rows("SELECT app_bundle_id, app_name, excluded_at FROM excluded_apps"),
              "org.example.Vault|NULL|2000\n");

    ExcludedDomain::upsert(db, {"example.com", 5});
    ExcludedDomain::upsert(db, {"example.com", std::nullopt});
    EXPECT_EQ(database.rows("SELECT domain, added_at FROM excluded_domains"), "example.com|NULL\n");

    LearnedWord::upsert(db, {"tarnwick", "2025-01-01", "2025-01-02", 6, 2, 10, false, 20});
    LearnedWord::upsert(db, {"tarnwick", "2025-01-03", "2025-01-03", 0, 0, 30, true, std::nullopt});
    EXPECT_EQ(database.rows("SELECT word, first_seen_date, last_seen_date, occurrence_count, distinct_days, learned_at, "
                            "manually_added, removed_at FROM learned_words"),
              "tarnwick|2025-01-03|2025-01-03|0|0|30|1|NULL\n");
}

}  // namespace
}  // namespace tarnwick
