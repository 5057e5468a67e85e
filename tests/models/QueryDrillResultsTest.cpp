#include <gtest/gtest.h>

#include "models/queries/DrillResultQueries.hpp"
#include "tests/support/FeatureQueryTestSupport.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "vocabulary/DrillTargetKind.hpp"
#include "vocabulary/SideFinding.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kDrillStart = 1'000'000;
constexpr std::int64_t kDrillEnd = kDrillStart + 60'000;

class QueryDrillResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = test::storeDrillSession(db(), kDrillStart, "th", "key", 60'000);
        const auto drill = [&](std::int64_t at, const std::string& expected, const std::string& typed) {
            test::storeWord(db(), test::drillWord(at, expected, typed));
        };
        drill(kDrillStart + 1000, "the", "teh");       // t-h, h-e
        drill(kDrillStart + 2000, "then", "then");     // nothing missed
        drill(kDrillStart + 3000, "cat", "c");         // typed short: c-a, a-t
        drill(kDrillStart + 4000, "a", "b");           // one character: skipped
        drill(kDrillStart + 5000, "tea", "T\u00c9A");  // folds to tea: nothing missed
        drill(kDrillEnd + 59'000, "he", "hx");         // inside the minute after the end: h-e
        drill(kDrillEnd + 61'000, "he", "xx");         // too late
        auto byKeys = test::drillWord(kDrillStart + 6000, "", "om");
        byKeys.intendedKeys = "[\"O\",\"N\"]";  // no final word: the intended keys, o-n
        test::storeWord(db(), byKeys);
        auto unreadable = test::drillWord(kDrillStart + 7000, "", "zz");
        unreadable.intendedKeys = "not json";
        test::storeWord(db(), unreadable);
        test::storeWord(db(), test::typedWord(kDrillStart + 1500, "the"));  // real typing, not a drill word
        auto passiveMiss = test::typedWord(kDrillStart + 1600, "the");
        passiveMiss.firstAttempt = "teh";
        test::storeWord(db(), passiveMiss);
    }
    Connection& db() { return database_.db(); }
    std::vector<SideFinding> findings(DrillTargetKind kind, const std::string& text,
                                      const std::vector<std::string>& targets = {}, std::int64_t limit = 5) {
        return drill_result_queries::fetchDrillSideFindings(db(), session_, kind, text, targets, limit);
    }

    test::RecordDatabase database_;
    std::int64_t session_ = 0;
};

TEST_F(QueryDrillResultsTest, SideFindingsLeaveOutTheDrillsOwnPairs) {
    using F = std::vector<SideFinding>;
    struct Case {
        DrillTargetKind kind;
        std::string text;
        std::vector<std::string> targets;
        F expected;
    };
    const std::vector<Case> cases = {
        {DrillTargetKind::key, "t", {}, F{{"he", 2}, {"at", 1}, {"ca", 1}, {"on", 1}, {"th", 1}}},
        {DrillTargetKind::raw, "anything", {}, F{{"he", 2}, {"at", 1}, {"ca", 1}, {"on", 1}, {"th", 1}}},
        {DrillTargetKind::bigram, "t->h", {}, F{{"he", 2}, {"at", 1}, {"ca", 1}, {"on", 1}}},
        {DrillTargetKind::bigram, "T\u2192H", {}, F{{"he", 2}, {"at", 1}, {"ca", 1}, {"on", 1}}},
        {DrillTargetKind::bigramSet, "", {"ca", "o\u2192n"}, F{{"he", 2}, {"at", 1}, {"th", 1}}},
        {DrillTargetKind::trigram, "the", {}, F{{"at", 1}, {"ca", 1}, {"on", 1}}},
        {DrillTargetKind::word, "then", {}, F{{"at", 1}, {"ca", 1}, {"on", 1}}},
        {DrillTargetKind::wordSet, "", {"cat", "on"}, F{{"he", 2}, {"th", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValueOf(c.kind)) + " " + c.text);
        EXPECT_EQ(findings(c.kind, c.text, c.targets), c.expected);
    }
}

TEST_F(QueryDrillResultsTest, SideFindingsAreCutToTheLimitAndNeedASession) {
    EXPECT_EQ(findings(DrillTargetKind::key, "t", {}, 2), (std::vector<SideFinding>{{"he", 2}, {"at", 1}}));
    EXPECT_TRUE(findings(DrillTargetKind::key, "t", {}, -1).empty());
    EXPECT_TRUE(
        drill_result_queries::fetchDrillSideFindings(db(), session_ + 100, DrillTargetKind::key, "t", {}, 5).empty());
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(QueryDrillProgressTest, EmptyTargetListsNeedNoDatabase) {
    test::ManagerFixture fixture;
    auto manager = fixture.makeManager();  // never opened
    EXPECT_TRUE(drill_result_queries::fetchKeyAccuracyProgress(*manager, {}).empty());
    EXPECT_TRUE(drill_result_queries::fetchWordAccuracyProgress(*manager, {}).empty());
    EXPECT_THROW(drill_result_queries::fetchKeyAccuracyProgress(*manager, {"e"}), DatabaseError);
}

// A session's drill words share its time: those rows only, in the order written,
// never real typing at that time nor another session's words.
TEST_F(QueryDrillResultsTest, TheWordsOfASessionAreTheDrillRowsOfItsTime) {
    const std::int64_t at = kDrillEnd + 500'000;
    test::storeWord(db(), test::drillWord(at, "see", "sxe"));
    test::storeWord(db(), test::typedWord(at, "sea"));
    test::storeWord(db(), test::drillWord(at + 1, "tee", "tee"));
    test::storeWord(db(), test::drillWord(at, "eel", "eel"));
    EXPECT_EQ(drill_result_queries::fetchDrillSessionWordAttempts(db(), at),
              (std::vector<DrillWordAttempt>{{"sxe", "see"}, {"eel", "eel"}}));
    EXPECT_TRUE(drill_result_queries::fetchDrillSessionWordAttempts(db(), at + 2).empty());
}

}  // namespace
}  // namespace tarnwick
