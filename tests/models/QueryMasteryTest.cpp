#include <gtest/gtest.h>

#include "FeatureQueryTestSupport.hpp"
#include "RecordTestSupport.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kMasteryDayMs = 86'400'000;

class QueryMasteryTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    Connection& db() { return database_.db(); }
    std::string rows(const std::string& sql) { return database_.rows(sql); }

    test::RecordDatabase database_;
};

TEST_F(QueryMasteryTest, RecentDailiesKeepTheCutOffDayAndAfter) {
    const auto now = std::chrono::system_clock::now();
    const std::string today = formatDayKey(now);
    const std::string yesterday = formatDayKey(now - std::chrono::hours(24));
    const std::string older = formatDayKey(now - std::chrono::hours(24 * 3));
    for (const auto& date : {today, yesterday, older}) {
        for (const std::string source : {"X", "Y"}) {
            LetterTransitionDaily pair{date, "t", "h", source, 0, 1, std::nullopt, std::nullopt, std::nullopt};
            insertRecord(db(), pair);
            KeyStatDaily key{date, 17, source, 1, 1, "t", std::nullopt, std::nullopt, std::nullopt};
            insertRecord(db(), key);
        }
    }
    const auto pairDates = [&](std::int64_t days) {
        std::multiset<std::string> dates;
        for (const auto& row : DatabaseManager::fetchRecentLetterTransitionDailies(days, "X", db())) {
            EXPECT_EQ(row.inputSourceId, "X");
            dates.insert(row.date);
        }
        return dates;
    };
    const auto keyDates = [&](std::int64_t days) {
        std::multiset<std::string> dates;
        for (const auto& row : DatabaseManager::fetchRecentKeyStatDailies(days, db())) dates.insert(row.date);
        return dates;
    };
    EXPECT_EQ(pairDates(0), (std::multiset<std::string>{today}));
    EXPECT_EQ(pairDates(1), (std::multiset<std::string>{today, yesterday}));
    EXPECT_EQ(keyDates(0), (std::multiset<std::string>{today, today}));
    EXPECT_EQ(keyDates(3).size(), 6u);
}

TEST_F(QueryMasteryTest, UpdatesTouchOnlyExistingRowsAndEveryModifierClass) {
    for (const std::int64_t modifiers : {0, 1}) {
        KeyStat key = test::keyRow("t", 17, "X", modifiers);
        insertRecord(db(), key);
    }
    LetterTransition pair = test::keyPair("t", "h", "X");
    insertRecord(db(), pair);
    test::storeWord(db(), test::typedWord(1000, "then"));

    DatabaseManager::updateKeyMastery({{"t", 17, "X", 0.8, 0.7, 140.0, 5000}, {"q", 12, "X", 0.1, 0.1, 1.0, 5000}},
                                      db());
    DatabaseManager::updateBigramMastery({{"t", "h", "X", 0.6, std::nullopt, 0.5, 6000}}, db());
    DatabaseManager::updateWordMastery({{"then", 0.9, 0.85, 0.3, 7000}, {"never", 1, 1, 1, 1}}, db());
    DatabaseManager::updateWordMastery({}, db());
    DatabaseManager::markWordGraduated("then", 8000, db());

    EXPECT_EQ(rows("SELECT key_char, modifier_flags, mastery_score, recent_mastery, ema_flight_ms, "
                   "last_mastery_compute FROM key_stats_v2 ORDER BY modifier_flags"),
              "t|0|0.8|0.7|140.0|5000\nt|1|0.8|0.7|140.0|5000\n");
    EXPECT_EQ(rows("SELECT mastery_score, ema_flight_ms, recent_mastery, last_mastery_compute FROM letter_transitions"),
              "0.6|NULL|0.5|6000\n");
    const auto word = DatabaseManager::fetchWordMasteryRow("then", db());
    ASSERT_TRUE(word);
    EXPECT_EQ(word->masteryScore, 0.9);
    EXPECT_EQ(word->recentMastery, 0.85);
    EXPECT_EQ(word->frequencyWeightNorm, 0.3);
    EXPECT_EQ(word->lastMasteryComputeMs, 7000);
    EXPECT_EQ(word->graduatedAtMs, 8000);
    EXPECT_EQ(word->transferGapValue, 0.0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM user_word_mastery"), "1\n");
}

TEST_F(QueryMasteryTest, BackfillRecordsThePassiveEventsOfTheWindowAgain) {
    constexpr std::int64_t now = 1'735'689'600'000 + 10 * kMasteryDayMs;
    test::storeWord(db(), test::typedWord(now - 10 * kMasteryDayMs, "old"));
    test::storeWord(db(), test::typedWord(now - 2 * kMasteryDayMs, "then"));
    test::storeWord(db(), test::typedWord(now - kMasteryDayMs, "then"));
    test::storeWord(db(), test::drillWord(now - kMasteryDayMs, "then", "then"));
    const std::string before = rows("SELECT word, total_observations FROM user_word_mastery ORDER BY word");
    EXPECT_EQ(before, "old|1\nthen|2\n");

    EXPECT_EQ(DatabaseManager::backfillWordMasteryObservations(0, now, db()), 0);
    EXPECT_EQ(rows("SELECT word, total_observations FROM user_word_mastery ORDER BY word"), before);

    EXPECT_EQ(DatabaseManager::backfillWordMasteryObservations(3, now, db()), 2);
    EXPECT_EQ(rows("SELECT word, total_observations FROM user_word_mastery ORDER BY word"), "old|1\nthen|4\n");

    const auto dailies = DatabaseManager::fetchWordMasteryDailies("2025-01-10", db());
    ASSERT_EQ(dailies.size(), 1u);
    EXPECT_EQ(dailies[0].date, "2025-01-10");
    EXPECT_EQ(dailies[0].word, "then");
    EXPECT_EQ(dailies[0].totalCount, 2);
}

}  // namespace
}  // namespace tarnwick
