#include <gtest/gtest.h>

#include "models/queries/ColdStartQueries.hpp"
#include "models/queries/DrillResultQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/FeatureQueryTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "tests/support/TempHome.hpp"
#include "vocabulary/DrillTargetKind.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kColdStartDay = 86'400'000;
constexpr std::int64_t kColdStartDay1 = 1'735'689'600'000;  // 2025-01-01 00:00 UTC

std::string repeatedText(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

class QueryColdStartTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    Connection& db() { return database_.db(); }
    std::optional<std::int64_t> count() { return cold_start_queries::countBaselineTypingDays(db(), preferences_); }
    std::int64_t completedAt() { return preferences_.integer(cold_start_queries::kBaselineColdStartCompletedKey); }
    void typeOnDay(int day, const std::string& word, std::optional<std::string> bundle = std::string("com.example")) {
        test::storeWord(db(), test::typedWord(kColdStartDay1 + day * kColdStartDay + 1000, word, "X", std::move(bundle)));
    }

    test::RecordDatabase database_;
    test::TempDir dir_;
    Preferences preferences_{dir_ / "preferences.json"};
};

TEST_F(QueryColdStartTest, CountsDaysWithFiveHundredCharactersOutsideDrillsUntilFive) {
    EXPECT_EQ(count(), 0);  // a value, not absent

    typeOnDay(0, repeatedText("a", 250));
    typeOnDay(0, repeatedText("b", 249));               // 499: not yet
    typeOnDay(1, repeatedText("a", 500), std::nullopt);  // no application id still counts
    typeOnDay(2, repeatedText("a", 600), std::string(query_conventions::kDrillBundleId));
    typeOnDay(3, repeatedText("\u00e9", 300));  // 600 bytes but 300 characters
    EXPECT_EQ(count(), 1);

    typeOnDay(0, "c");          // 500
    typeOnDay(40, repeatedText("\u00e9", 500));
    typeOnDay(90, repeatedText("z", 500));
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(completedAt(), 0);

    const std::int64_t before = currentTimeMs();  // the completion is stamped by the real clock
    typeOnDay(200, repeatedText("y", 500));
    EXPECT_EQ(count(), std::nullopt);
    EXPECT_GE(completedAt(), before);
    EXPECT_LE(completedAt(), currentTimeMs());
}

// A busy day is read only until it has enough characters: words without
// any count for nothing, however many come first.
TEST_F(QueryColdStartTest, ADayOfManyShortWordsCountsAsAllOfThemWould) {
    for (int i = 0; i < 600; ++i) typeOnDay(0, "");
    for (int i = 0; i < 499; ++i) typeOnDay(0, "a");
    for (int i = 0; i < 300; ++i) typeOnDay(1, "ab");
    EXPECT_EQ(count(), 1);
    typeOnDay(0, "a");
    EXPECT_EQ(count(), 2);
}

TEST_F(QueryColdStartTest, ACompletedBaselineRunsNoStatement) {
    preferences_.set(cold_start_queries::kBaselineColdStartCompletedKey, 1);
    Connection empty(":memory:", Connection::OpenMode::readWriteCreate);  // no word_events table to read
    EXPECT_EQ(cold_start_queries::countBaselineTypingDays(empty, preferences_), std::nullopt);
}

TEST_F(QueryColdStartTest, DrillSessionsMatchTheirKindOrNoKindOnTheExactTargets) {
    const auto bigram = test::storeDrillSession(db(), 100, "th", "bigram");
    const auto legacy = test::storeDrillSession(db(), 50, "th", std::nullopt);
    const auto key = test::storeDrillSession(db(), 200, "th", "key");
    const auto upper = test::storeDrillSession(db(), 300, "TH", "bigram");

    struct Case {
        DrillTargetKind kind;
        std::string targets;
        std::int64_t count;
        std::optional<std::int64_t> first;
        std::optional<std::int64_t> latestId;
    };
    const std::vector<Case> cases = {
        {DrillTargetKind::bigram, "th", 2, 50, bigram},
        {DrillTargetKind::key, "th", 2, 50, key},
        {DrillTargetKind::wordSet, "th", 1, 50, legacy},
        {DrillTargetKind::bigram, "TH", 1, 300, upper},
        {DrillTargetKind::trigram, "the", 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValueOf(c.kind)) + " " + c.targets);
        EXPECT_EQ(cold_start_queries::countDrillSessions(c.kind, c.targets, db()), c.count);
        EXPECT_EQ(cold_start_queries::fetchFirstDrillSessionTimestamp(c.kind, c.targets, db()), c.first);
        EXPECT_EQ(drill_result_queries::fetchLatestDrillSessionId(db(), c.kind, c.targets), c.latestId);
    }
    EXPECT_EQ(cold_start_queries::drillTargetArguments(DrillTargetKind::keySet, "asd"),
              (std::array<std::string, 4>{"keySet", "keySet", "keySet", "asd"}));
}

}  // namespace
}  // namespace tarnwick
