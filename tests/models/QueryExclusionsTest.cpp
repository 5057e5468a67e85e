#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "models/queries/ExclusionQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/FeatureQueryFixture.hpp"

namespace tarnwick {
namespace {

class QueryExclusionsTest : public ::testing::Test {
protected:
    void store(const std::string& domain, std::optional<std::int64_t> addedAt) {
        db_.write([&](Connection& db) {
            ExcludedDomain row{domain, addedAt};
            insertRecord(db, row);
        });
    }
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows() {
        auto domains = db_.read([](Connection& db) { return exclusion_queries::fetchExcludedDomains(db); });
        std::vector<std::pair<std::string, std::optional<std::int64_t>>> out;
        for (auto& d : domains) out.emplace_back(d.domain, d.addedAt);
        std::sort(out.begin(), out.end());
        return out;
    }

    test::FeatureQueryManager db_;
};

TEST_F(QueryExclusionsTest, AddStoresTheCanonicalFormOnceAndRefusesInvalidText) {
    const auto before = currentTimeMs();  // adding stamps the real clock
    db_.write([](Connection& db) { exclusion_queries::addExcludedDomain(db, "  WWW.Bank.Example. "); });
    store("older.example", 5);
    db_.write([](Connection& db) { exclusion_queries::addExcludedDomain(db, "https://bank.example/login?next=1"); });
    db_.write([](Connection& db) { exclusion_queries::addExcludedDomain(db, "user@OLDER.example:8080"); });
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].first, "bank.example");
    EXPECT_EQ(stored[1].first, "older.example");
    EXPECT_GE(stored[1].second.value_or(0), before);  // adding again takes the new time

    for (const char* invalid : {"chrome", "...", "a b", ""}) {
        try {
            db_.write([&](Connection& db) { exclusion_queries::addExcludedDomain(db, invalid); });
            ADD_FAILURE() << invalid;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
            EXPECT_EQ(error.message(), "Invalid excluded domain.");
        }
    }
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(QueryExclusionsTest, RemoveDeletesEverySpellingOfTheDomain) {
    // Rows left from before the normalisation pass.
    store("bank.example", 1);
    store("Bank.Example.", 2);
    store("WWW.BANK.EXAMPLE", 3);
    store("other.example", 4);
    store("not a domain", 5);
    db_.write([](Connection& db) { exclusion_queries::removeExcludedDomain(db, " www.bank.example"); });
    db_.write([](Connection& db) { exclusion_queries::removeExcludedDomain(db, "Not A Domain"); });
    db_.write([](Connection& db) { exclusion_queries::removeExcludedDomain(db, "missing.example"); });
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::optional<std::int64_t>>>{{"other.example", 4}}));
}

TEST_F(QueryExclusionsTest, OneTimePassKeepsTheOldestRowOfEachDomain) {
    store("www.h.example", 1);
    store("h.example", 2);
    store("three word row", 3);
    store("Undated.Example", std::nullopt);
    store("undated.example.", std::nullopt);  // same time: the domain sorts first and survives

    const auto stats = db_.write([](Connection& db) { return exclusion_queries::normalizeStoredExcludedDomains(db); });
    EXPECT_EQ(stats, (exclusion_queries::ExcludedDomainNormalizationStats{3, 2, false}));
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
                          {"h.example", 1}, {"undated.example", std::nullopt}}));

    store("Later.Example", 9);
    const auto again = db_.write([](Connection& db) { return exclusion_queries::normalizeStoredExcludedDomains(db); });
    EXPECT_EQ(again, (exclusion_queries::ExcludedDomainNormalizationStats{0, 0, true}));
    EXPECT_EQ(db_.read([](Connection& db) { return exclusion_queries::fetchNormalizedExcludedDomains(db); }),
              (std::set<std::string>{"h.example", "later.example", "undated.example"}));
}

TEST_F(QueryExclusionsTest, LoadRunsThePassFirstAndNeedsARunningDatabase) {
    store("www.h.example", 1);
    store("h.example", 2);
    const auto loaded = exclusion_queries::loadExcludedDomainsNormalizingFirst(*db_.manager);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].domain, "h.example");
    EXPECT_EQ(loaded[0].addedAt, std::optional<std::int64_t>(1));
    EXPECT_EQ(db_.read([](Connection& db) {
        return fetchSettingValue(db, exclusion_queries::kExcludedDomainsNormalizedKey);
    }),
              std::optional<std::string>("1"));

    db_.manager->shutdown();
    EXPECT_THROW(exclusion_queries::loadExcludedDomainsNormalizingFirst(*db_.manager), DatabaseError);
}

TEST_F(QueryExclusionsTest, ExcludedAppsAreSavedByKeyAndRemovedOnce) {
    const auto seeded = db_.read([](Connection& db) { return exclusion_queries::fetchExcludedAppBundleIDs(db); });
    db_.write([](Connection& db) {
        exclusion_queries::addExcludedApp(db, "org.example.Notes", std::nullopt);
        exclusion_queries::addExcludedApp(db, "org.example.Notes", "Notes");
        exclusion_queries::addExcludedApp(db, "org.example.Chat", "Chat");
    });
    auto ids = db_.read([](Connection& db) { return exclusion_queries::fetchExcludedAppBundleIDs(db); });
    EXPECT_EQ(ids.size(), seeded.size() + 2);
    const auto apps = db_.read([](Connection& db) { return exclusion_queries::fetchExcludedApps(db); });
    const auto notes = std::find_if(apps.begin(), apps.end(),
                                    [](const ExcludedApp& app) { return app.appBundleId == "org.example.Notes"; });
    ASSERT_NE(notes, apps.end());
    EXPECT_EQ(notes->appName, std::optional<std::string>("Notes"));
    EXPECT_TRUE(notes->excludedAt);

    EXPECT_TRUE(
        db_.write([](Connection& db) { return exclusion_queries::removeExcludedApp(db, "org.example.Notes"); }));
    EXPECT_FALSE(
        db_.write([](Connection& db) { return exclusion_queries::removeExcludedApp(db, "org.example.Notes"); }));
    ids = db_.read([](Connection& db) { return exclusion_queries::fetchExcludedAppBundleIDs(db); });
    EXPECT_FALSE(ids.contains("org.example.Notes"));
    EXPECT_TRUE(ids.contains("org.example.Chat"));
}

// An entry stored as a blob (a hand-edited or foreign database) still
// excludes what its bytes name: an exclusion list fails closed.
TEST_F(QueryExclusionsTest, EntriesStoredAsBlobsStillExclude) {
    db_.write([](Connection& db) {
        db.execute("INSERT INTO excluded_apps (app_bundle_id) VALUES (CAST('org.example.Vault' AS BLOB))");
        db.execute("INSERT INTO excluded_domains (domain) VALUES (CAST('WWW.Bank.Example' AS BLOB))");
    });
    EXPECT_TRUE(db_.read([](Connection& db) { return exclusion_queries::fetchExcludedAppBundleIDs(db); })
                    .contains("org.example.Vault"));
    const auto domains = db_.read([](Connection& db) { return exclusion_queries::fetchNormalizedExcludedDomains(db); });
    EXPECT_TRUE(domains.contains("bank.example"));
}

}  // namespace
}  // namespace tarnwick
