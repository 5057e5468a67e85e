#include <gtest/gtest.h>

#include "tests/support/FeatureQueryFixture.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/AppCardQueries.hpp"

namespace tarnwick {
namespace {

using test::StoredWord;

class QueryAppCardsTest : public ::testing::Test {
protected:
    void words(const std::string& bundle, int count, std::int64_t timestamp, std::string word = "word",
               std::optional<std::string> source = "us") {
        db_.write([&](Connection& db) {
            for (int i = 0; i < count; ++i) test::storeWord(db, {word, timestamp, bundle, source});
        });
    }
    void word(StoredWord w) {
        db_.write([&](Connection& db) { test::storeWord(db, w); });
    }
    void burst(std::int64_t start, std::int64_t end, double wpm, std::string source = "us") {
        db_.write([&](Connection& db) {
            TypingBurst b{std::nullopt, "2024-01-01", start, end, 10, wpm, source};
            insertRecord(db, b);
        });
    }
    std::vector<app_card_queries::AppCardRow> cards(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                                    std::optional<std::string> source = std::nullopt,
                                                    std::set<std::string> excluded = {}) {
        return app_card_queries::fetchAppCardRows(*db_.manager, start, end, source, excluded);
    }

    test::FeatureQueryManager db_;
};

TEST_F(QueryAppCardsTest, OnlyPassiveWordsOfIncludedAppsWithFiveOrMoreWordsMakeARow) {
    words("org.example.Five", 2, 100);
    word({"teh", 101, "org.example.Five", "us", true});                      // corrected
    word({"recieve", 102, "org.example.Five", "us", false, true});          // misspelled
    word({"fine", 103, "org.example.Five", "us"});
    words("org.example.Four", 4, 100);
    words("org.example.Seven", 7, 100);
    words("org.example.Excluded", 6, 100);
    words(std::string(query_conventions::kDrillBundleId), 6, 100);
    words("", 6, 100);
    db_.write([](Connection& db) {
        for (int i = 0; i < 6; ++i) test::storeWord(db, {"word", 100, std::nullopt});
        for (int i = 0; i < 6; ++i) {
            test::storeWord(db, {"word", 100, "org.example.Legacy", "us", false, false, "synthetic_model"});
        }
    });

    const auto rows = cards(std::nullopt, std::nullopt, std::nullopt, {"org.example.Excluded"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (app_card_queries::AppCardRow{"org.example.Seven", 0.0, 7, 7}));
    EXPECT_EQ(rows[1], (app_card_queries::AppCardRow{"org.example.Five", 0.0, 5, 3}));
    // Without the exclusion the excluded application counts like any other.
    EXPECT_EQ(cards(std::nullopt, std::nullopt).size(), 3u);
}

TEST_F(QueryAppCardsTest, SpeedWeighsEachBurstByTheAppCharactersInsideTheRange) {
    burst(1000, 1500, 60);
    burst(1600, 1900, 30);
    burst(900, 1950, 200);   // starts before the range
    burst(1950, 2100, 200);  // ends after it
    burst(1000, 1500, 500, "de");
    word({"aaaa", 1100, "org.example.A"});
    word({"bb", 1200, "org.example.A"});
    word({"dd", 1700, "org.example.A"});
    word({"e", 1980, "org.example.A"});
    word({"f", 1990, "org.example.A"});
    word({"late", 5000, "org.example.A"});  // outside the range
    word({"cccccc", 1300, "org.example.B"});
    words("org.example.B", 4, 1960, "g");
    words("org.example.C", 5, 1990, "h");
    words("org.example.A", 5, 1200, "xx", "de");  // another input source

    const auto rows = cards(1000, 2000, "us");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.wordCount, 5) << row.appBundleId;
        const double expected = row.appBundleId == "org.example.A"   ? (60.0 * 6 + 30.0 * 2) / 8
                                : row.appBundleId == "org.example.B" ? 60.0
                                                                     : 0.0;  // C: typed in no burst of the range
        EXPECT_DOUBLE_EQ(row.wpm, expected) << row.appBundleId;
    }

    // All time and every source: the late word and the other source's words count.
    const auto all = cards(std::nullopt, std::nullopt);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], (app_card_queries::AppCardRow{"org.example.A", all[0].wpm, 11, 11}));
    // A range needs both ends.
    EXPECT_EQ(cards(1000, std::nullopt, "us")[0].wordCount, 6);
}

}  // namespace
}  // namespace tarnwick
