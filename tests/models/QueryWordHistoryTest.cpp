#include <gtest/gtest.h>

#include "FeatureQueryFixture.hpp"
#include "models/records/KeystrokeReplay.hpp"

namespace tarnwick {
namespace {

using test::StoredWord;

class QueryWordHistoryTest : public ::testing::Test {
protected:
    std::int64_t word(const StoredWord& w) {
        return *db_.write([&](Connection& db) { return test::storeWord(db, w); }).id;
    }
    void replay(std::int64_t wordEventId, const std::string& sequence) {
        db_.write([&](Connection& db) {
            KeystrokeReplay row{std::nullopt, wordEventId, sequence, std::nullopt};
            insertRecord(db, row);
        });
    }

    test::FeatureQueryManager db_;
};

TEST_F(QueryWordHistoryTest, TrendsWeighTheNewestTenAgainstTheTenBefore) {
    // Twelve occurrences of one word in three spellings; the newest is
    // corrected, the oldest misspelled.
    const char* forms[] = {"Don't", "dont", "Don\u2019t"};
    for (int i = 1; i <= 12; ++i) word({forms[i % 3], i, "com.example.editor", "us", i == 12, i == 1});
    for (int i = 1; i <= 3; ++i) word({"hello", i});
    // None of these count: drills, rows without an application, non-passive
    // rows; each would add an error if it did.
    word({"hello", 50, std::string(DatabaseManager::kDrillBundleId), "us", true});
    word({"hello", 51, std::nullopt, "us", true});
    word({"hello", 52, "com.example.editor", "us", true, false, "synthetic_model"});
    const std::string longWord = "pneumonoultramicroscopicsilicovolcanoconiosis";
    word({longWord, 1});
    word({"\u00c9t\u00e9", 1});  // the database folds ASCII letters only

    const auto trends = db_.manager->fetchWordTrendSignals(
        {"DON'T", "dont", "hello", longWord, "\u00c9t\u00e9", "never"}, std::nullopt);
    ASSERT_EQ(trends.size(), 2u);
    ASSERT_TRUE(trends.contains("dont"));
    EXPECT_NEAR(trends.at("dont").recentErrorRate, 1.0 / 5.5, 1e-12);
    ASSERT_TRUE(trends.at("dont").previousErrorRate);
    EXPECT_NEAR(*trends.at("dont").previousErrorRate, 0.9 / 1.9, 1e-12);
    EXPECT_EQ(trends.at("hello"), (DatabaseManager::WordTrendSignal{0.0, std::nullopt}));

    word({"\u00e9t\u00e9", 2});
    EXPECT_TRUE(db_.manager->fetchWordTrendSignals({"\u00c9t\u00e9"}).contains("\u00e9t\u00e9"));
    EXPECT_TRUE(db_.manager->fetchWordTrendSignals({"hello"}, "de").empty());
}

TEST_F(QueryWordHistoryTest, LastDrilledTimesMatchExactWordsOfTheSource) {
    const std::string drill(DatabaseManager::kDrillBundleId);
    word({"hello", 100, drill});
    word({"hello", 300, drill});
    word({"hello", 500, drill, "de"});
    word({"Hello", 900, drill});
    word({"hello", 1000});  // typed, not drilled
    EXPECT_EQ(db_.manager->fetchLastDrilledTimestamps({"hello", "world", "hello"}, "us"),
              (std::map<std::string, std::int64_t>{{"hello", 300}}));

    db_.manager->shutdown();
    EXPECT_TRUE(db_.manager->fetchLastDrilledTimestamps({}, "us").empty());
    EXPECT_TRUE(db_.manager->fetchWordTrendSignals({}).empty());
    EXPECT_THROW(db_.manager->fetchLastDrilledTimestamps({"hello"}, "us"), DatabaseError);
    EXPECT_THROW(db_.manager->fetchWordTrendSignals({"hello"}), DatabaseError);
}

TEST_F(QueryWordHistoryTest, ReplayIsTheNewestCorrectedPassiveOccurrenceThatHasOne) {
    replay(word({"teh", 100, "com.example.editor", "us", true}), "[1]");
    word({"teh", 200, "com.example.editor", "us", true});  // no replay row
    replay(word({"teh", 300}), "[3]");                       // not corrected
    replay(word({"teh", 350, std::string(DatabaseManager::kDrillBundleId), "us", true}), "[drill]");
    replay(word({"Teh", 400, "com.example.editor", "us", true}), "[other case]");
    const auto latest = [&] {
        return db_.read([](Connection& db) { return DatabaseManager::fetchLatestCorrectedKeystrokeReplay(db, "teh"); });
    };
    ASSERT_TRUE(latest());
    EXPECT_EQ(latest()->keystrokeSequence, "[1]");

    replay(word({"teh", 500, "com.example.editor", "de", true}), "[5]");  // any input source
    EXPECT_EQ(latest()->keystrokeSequence, "[5]");
    EXPECT_FALSE(db_.read([](Connection& db) { return DatabaseManager::fetchLatestCorrectedKeystrokeReplay(db, "none"); }));
}

}  // namespace
}  // namespace tarnwick
