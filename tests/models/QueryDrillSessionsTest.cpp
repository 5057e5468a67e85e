#include <gtest/gtest.h>

#include "models/queries/DrillSessionQueries.hpp"
#include "tests/models/DrillQueryFixture.hpp"

namespace tarnwick {
namespace {

using Pattern = drill_session_queries::BaselinePatternInput;

Pattern baselineKey(const char* text) { return {text, PatternType::key}; }
Pattern baselineBigram(const char* text) { return {text, PatternType::bigram}; }

std::string targetMetadata(const std::string& kind, const std::string& primary, const std::string& components) {
    return R"({"kind":")" + kind + R"(","primary":")" + primary + R"(","components":[)" + components + "]}";
}

TEST(DrillBaselinePatternsTest, MetadataFirstThenTargetStrings) {
    struct Case {
        const char* name;
        std::optional<std::string> payload;
        std::vector<std::string> targets;
        std::vector<Pattern> expected;
    };
    const std::vector<Case> cases{
        {"accented key primary", targetMetadata("key", "\u00c9", ""), {"x"}, {baselineKey("e")}},
        {"first component over primary", targetMetadata("key", "a", R"("B","c")"), {}, {baselineKey("b")}},
        {"key set keeps single characters", targetMetadata("keySet", "", R"("a"," ","ab","s","A")"), {}, {baselineKey("a"), baselineKey("s")}},
        {"bigram of two keys", targetMetadata("bigram", "", R"("T","h")"), {}, {baselineBigram("th")}},
        {"bigram with an arrow", targetMetadata("bigram", "", R"("t->h")"), {}, {baselineBigram("th")}},
        {"bigram from primary", targetMetadata("bigram", "t \u2192 h", ""), {}, {baselineBigram("th")}},
        {"slash in a bigram falls back", targetMetadata("bigram", "", R"("a/b")"), {"x"}, {baselineKey("x")}},
        {"bigram set", targetMetadata("bigramSet", "", R"("TH","h e","he","abc")"), {}, {baselineBigram("th"), baselineBigram("he")}},
        {"unknown kind", targetMetadata("word", "the", ""), {"q"}, {baselineKey("q")}},
        {"missing components", std::string(R"({"kind":"key","primary":"a"})"), {"q"}, {baselineKey("q")}},
        {"not JSON", std::string("{"), {"q"}, {baselineKey("q")}},
        {"slashed keys", std::nullopt, {"a/s/d"}, {baselineKey("a"), baselineKey("s"), baselineKey("d")}},
        {"slashed bigrams", std::nullopt, {"th/he", "//"}, {baselineBigram("th"), baselineBigram("he")}},
        {"three letters", std::nullopt, {"abc", "  ", ""}, {}},
        {"duplicates", std::nullopt, {"a", " A ", "t->h", "TH"}, {baselineKey("a"), baselineBigram("th")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drill_session_queries::baselinePatterns(c.payload, c.targets), c.expected) << c.name;
    }
}

class QueryDrillSessionsTest : public ::testing::Test {
protected:
    test::FeatureQueryManager db_;
};

TEST_F(QueryDrillSessionsTest, SessionStoresOneBaselinePerPatternWithStatistics) {
    db_.write([](Connection& db) {
        test::storeKeyStat(db, "e", 14, 80, 0.75);
        test::storeKeyStat(db, "e", 14, 20, 0.5, "us", 1);  // with Shift
        test::storeKeyStat(db, "e", -1, 0, 0.0);           // error-kind counts
        test::storeKeyStat(db, "e", 14, 500, 0.1, "de");
        test::storeKeyStat(db, "q", -1, 0, 0.0);            // a placeholder alone
        test::storeKeyStat(db, "x", 7, 0, 0.9);             // no presses
        test::storeTransition(db, "t", "h", 40, 0.25);
    });
    const auto id = db_.write([](Connection& db) {
        return drill_session_queries::recordDrillSession(db, test::drillSession(), {"e/q/z/x", "t->h"}, "us");
    });
    const auto baselines = db_.read([](Connection& db) {
        return fetchRecords<DrillBaseline>(db, "SELECT * FROM drill_baselines ORDER BY id");
    });
    ASSERT_EQ(baselines.size(), 2u);
    EXPECT_EQ(baselines[0].pattern, "e");
    EXPECT_DOUBLE_EQ(baselines[0].baselineValue, 0.7);
    EXPECT_EQ(baselines[0].baselineTotalCount, 100);
    EXPECT_EQ(baselines[1].pattern, "th");
    EXPECT_EQ(baselines[1].patternType, PatternType::bigram);
    EXPECT_DOUBLE_EQ(baselines[1].baselineValue, 0.75);
    EXPECT_EQ(baselines[1].baselineTotalCount, 40);
    for (const auto& b : baselines) {
        EXPECT_EQ(b.drillSessionId, id);
        EXPECT_EQ(b.inputSourceId, "us");
        EXPECT_EQ(b.createdAt, baselines[0].createdAt);
        EXPECT_EQ(b.createdAt, std::floor(b.createdAt));
    }
    EXPECT_EQ(drill_session_queries::fetchPatternCurrentValue(*db_.manager, "q", PatternType::key, "us"), std::nullopt);
    EXPECT_EQ(drill_session_queries::fetchPatternCurrentValue(*db_.manager, "e", PatternType::key, "de"),
              (drill_session_queries::PatternValue{0.1, 500}));
    EXPECT_EQ(drill_session_queries::fetchPatternCurrentValue(*db_.manager, "t\u2192h", PatternType::bigram, "us"),
              (drill_session_queries::PatternValue{0.75, 40}));
    EXPECT_EQ(drill_session_queries::fetchPatternCurrentValue(*db_.manager, "thx", PatternType::bigram, "us"),
              std::nullopt);
}

TEST_F(QueryDrillSessionsTest, ADrillWithoutStatisticsStoresTheSessionAlone) {
    const auto id = db_.write([](Connection& db) {
        return drill_session_queries::recordDrillSession(db, test::drillSession(targetMetadata("key", "k", "")), {"k"},
                                                         "us");
    });
    EXPECT_GT(id, 0);
    EXPECT_EQ(db_.read([](Connection& db) { return countRecords<DrillSession>(db); }), 1);
    EXPECT_EQ(db_.read([](Connection& db) { return countRecords<DrillBaseline>(db); }), 0);
}

}  // namespace
}  // namespace tarnwick
