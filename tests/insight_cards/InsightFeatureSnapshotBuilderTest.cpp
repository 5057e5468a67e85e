#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "insight_cards/InsightCalendar.hpp"
#include "insight_cards/InsightFeatureSnapshotBuilder.hpp"
#include "models/queries/DatabaseInsightSnapshotReads.hpp"
#include "shared/CancellationError.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using insight_calendar::timeOfMilliseconds;
using test::kInsightDay;
using test::kInsightHour;

constexpr std::int64_t kJan20Noon = 1'737'374'400'000;  // 2025-01-20 12:00 UTC

// Stand-in reads: each runs when awaited (a deferred future), logs its name,
// and ends cancelled when its stop was requested first.
class FakeSnapshotQuerying : public InsightSnapshotQuerying {
public:
    struct Values {
        InsightRowCounts counts;
        DayPeaks peaks;
        std::optional<double> weekWpm, previousWeekWpm;
        std::vector<DailyStat> week, previousWeek, lookback;
        std::map<std::string, double> weekWpmByDay;
        InsightCorrectionRates rates;
        InsightTopErrorWord topError;
        InsightFlowBurstProfile flow;
        std::optional<double> nightShare;
        std::optional<std::int64_t> vocabulary;
        InsightStreaks streaks;
        InsightTopAppShare topApp;
        InsightWorkPlayShare workPlay;
        std::map<std::string, double> lengthAccuracy, pbMetrics;
        std::optional<double> nemesisImprovement;
    };
    Values values;
    std::string failing;  // the read that throws
    std::vector<std::string> awaited;
    std::vector<std::string> cancelled;

    Read<InsightRowCounts> readInsightRowCounts(const std::string&, std::stop_token stop) override {
        return read("R1", stop, values.counts);
    }
    Read<DayPeaks> readDailyPeakWPM(const std::string&, const std::string&, std::int64_t,
                                    std::stop_token stop) override {
        return read("R2", stop, values.peaks);
    }
    Read<std::optional<double>> readWeightedWPM(const std::string&, const std::string&, const std::string&,
                                                std::stop_token stop) override {
        const bool previous = ++weightedCalls_ == 2;
        return read(previous ? "R4" : "R3", stop, previous ? values.previousWeekWpm : values.weekWpm);
    }
    Read<std::vector<DailyStat>> readDailyStats(const std::string&, const std::string&, const std::string&,
                                                std::stop_token stop) override {
        const int call = ++statsCalls_;
        if (call == 1) return read("R5", stop, values.week);
        if (call == 2) return read("R6", stop, values.previousWeek);
        return read("R7", stop, values.lookback);
    }
    Read<std::map<std::string, double>> readDailyWeightedWPM(const std::string&, const std::string&,
                                                             const std::string&, std::stop_token stop) override {
        return read("R8", stop, values.weekWpmByDay);
    }
    Read<InsightCorrectionRates> readCorrectionRates(const std::string&, std::int64_t, std::int64_t,
                                                     std::stop_token stop) override {
        return read("R9", stop, values.rates);
    }
    Read<InsightTopErrorWord> readTopErrorWord(const std::string&, std::int64_t, std::int64_t,
                                               std::stop_token stop) override {
        return read("R10", stop, values.topError);
    }
    Read<InsightFlowBurstProfile> readFlowBurstProfile(const std::string&, const std::string&, const std::string&,
                                                       std::stop_token stop) override {
        return read("R11", stop, values.flow);
    }
    Read<std::optional<double>> readNightWordShare(const std::string&, std::int64_t, std::int64_t,
                                                   std::stop_token stop) override {
        return read("R12", stop, values.nightShare);
    }
    Read<std::optional<std::int64_t>> readUniqueVocabularyCount(const std::string&, std::int64_t, std::int64_t,
                                                                std::stop_token stop) override {
        return read("R13", stop, values.vocabulary);
    }
    Read<InsightStreaks> readStreaks(const std::string&, const std::string&, const std::string&, const std::string&,
                                     std::stop_token stop) override {
        return read("R14", stop, values.streaks);
    }
    Read<InsightTopAppShare> readTopAppShare(const std::string&, const std::string&, std::stop_token stop) override {
        return read("R15", stop, values.topApp);
    }
    Read<InsightWorkPlayShare> readWorkPlayShare(const std::string&, const std::string&,
                                                 std::stop_token stop) override {
        return read("R16", stop, values.workPlay);
    }
    Read<std::map<std::string, double>> readWordLengthAccuracy(const std::string&, const std::string&,
                                                               std::stop_token stop) override {
        return read("R17", stop, values.lengthAccuracy);
    }
    Read<std::map<std::string, double>> readInsightPBMetrics(const std::string&, std::stop_token stop) override {
        return read("R18", stop, values.pbMetrics);
    }
    Read<std::optional<double>> readWordCorrectionRateImprovement(const std::string&, const std::string&,
                                                                  std::int64_t, std::stop_token stop) override {
        return read("nemesis", stop, values.nemesisImprovement);
    }

private:
    template <typename T>
    Read<T> read(std::string name, std::stop_token stop, T value) {
        return std::async(std::launch::deferred, [this, name, stop, value]() -> T {
            awaited.push_back(name);
            if (stop.stop_requested()) {
                cancelled.push_back(name);
                throw CancellationError();
            }
            if (name == failing) throw std::runtime_error("read failed: " + name);
            return value;
        });
    }
    int weightedCalls_ = 0;
    int statsCalls_ = 0;
};

class InsightFeatureSnapshotBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    InsightFeatureSnapshot build() { return InsightFeatureSnapshotBuilder(fake).build("us", timeOfMilliseconds(kJan20Noon)); }
    FakeSnapshotQuerying fake;
};

TEST_F(InsightFeatureSnapshotBuilderTest, ReadsAreAwaitedInOrderAndAFailureCancelsTheRest) {
    fake.values.topError = {"teh", 4};
    fake.failing = "R12";
    try {
        build();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "read failed: R12");
    }
    EXPECT_EQ(fake.awaited, (std::vector<std::string>{"R1", "R5", "R6", "R8", "R7", "R17", "R15", "R9", "R11", "R2",
                                                       "R10", "R16", "R14", "nemesis", "R3", "R4", "R12", "R18",
                                                       "R13"}));
    EXPECT_EQ(fake.cancelled, (std::vector<std::string>{"R18", "R13"}));
}

TEST_F(InsightFeatureSnapshotBuilderTest, AFailingDependentReadFailsTheBuild) {
    fake.values.topError = {"teh", 4};
    fake.failing = "nemesis";
    EXPECT_THROW(build(), std::runtime_error);
    EXPECT_EQ(fake.cancelled, (std::vector<std::string>{"R18", "R13", "R12", "R4", "R3"}));
}

TEST_F(InsightFeatureSnapshotBuilderTest, EmptySourceHasZerosAndNothingElse) {
    fake.values.vocabulary = 0;
    const auto s = build();
    EXPECT_EQ(s.inputSourceId, "us");
    EXPECT_EQ(s.nowMs, kJan20Noon);
    EXPECT_EQ(s.daySeed, "2025-1-20");
    EXPECT_EQ(s.totalWordEvents + s.totalTypingBursts + s.totalDailyStats, 0);
    EXPECT_EQ(s.uniqueVocabularyCount, 0);
    EXPECT_EQ(s.improvementStreakDays, 0);
    EXPECT_EQ(s.perfectDaysInLast7, 0);
    EXPECT_TRUE(s.pbMetrics.empty());
    InsightFeatureSnapshot expected;
    expected.inputSourceId = "us";
    expected.now = s.now;
    expected.nowMs = s.nowMs;
    expected.daySeed = s.daySeed;
    expected.uniqueVocabularyCount = 0;
    expected.improvementStreakDays = 0;
    expected.perfectDaysInLast7 = 0;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(std::count(fake.awaited.begin(), fake.awaited.end(), "nemesis"), 0);
}

TEST_F(InsightFeatureSnapshotBuilderTest, DerivedValues) {
    auto& v = fake.values;
    v.peaks = {{"2025-01-18", 90.0}, {"2025-01-19", 70.0}};  // nothing today
    v.week = {test::dailyRow("2025-01-19", 100, 96.0), test::dailyRow("2025-01-18", 0, 10.0)};
    v.previousWeek = {test::dailyRow("2025-01-10", 100, 94.5)};
    v.workPlay = {1.0, 0.0};
    v.lengthAccuracy = {{"9+", 88.0}};
    v.streaks = {{12, 30}, std::nullopt};  // the window's best streak has ended
    v.topError = {"", 2};
    const auto s = build();
    EXPECT_EQ(s.todayWpm, std::nullopt);
    EXPECT_EQ(s.bestDailyWpm, 90.0);
    EXPECT_EQ(s.weekAccuracy, 96.0);
    EXPECT_DOUBLE_EQ(*s.comebackDeltaAccuracy, 1.5);
    EXPECT_EQ(s.workWordShare, 100.0);
    EXPECT_EQ(s.playWordShare, 0.0);
    EXPECT_EQ(s.shortWordAccuracy, std::nullopt);
    EXPECT_EQ(s.mediumWordAccuracy, std::nullopt);
    EXPECT_EQ(s.longWordAccuracy, 88.0);
    EXPECT_EQ(s.currentStreakDays, 12);
    EXPECT_EQ(s.longestStreakDays, 30);
    EXPECT_EQ(s.dailyStreakDays, std::nullopt);
    EXPECT_EQ(s.nemesisWord, "");
    EXPECT_EQ(s.nemesisImprovement, std::nullopt);
    EXPECT_EQ(std::count(fake.awaited.begin(), fake.awaited.end(), "nemesis"), 0);

    v.peaks.push_back({"2025-01-20", 75.0});
    v.previousWeek.clear();
    EXPECT_EQ(build().todayWpm, 75.0);
    EXPECT_EQ(build().comebackDeltaAccuracy, std::nullopt);
}

TEST_F(InsightFeatureSnapshotBuilderTest, PerfectDaysOfTheLastSevenDays) {
    fake.values.lookback = {
        test::dailyRow("2025-01-20", 80, 99.5),  test::dailyRow("2025-01-19", 80, 99.49),
        test::dailyRow("2025-01-18", 79, 100.0), test::dailyRow("2025-01-14", 200, 99.9),
        test::dailyRow("2025-01-13", 200, 99.9),  // seven days before today
        test::dailyRow("2025-01-15", 0, 100.0),
    };
    EXPECT_EQ(build().perfectDaysInLast7, 2);
}

TEST(InsightSnapshotDerivations, ImprovementStreak) {
    const auto days = [](std::vector<double> accuracies) {
        std::vector<DailyStat> rows;
        int day = 1;
        for (double accuracy : accuracies) rows.push_back(test::dailyRow("2025-01-0" + std::to_string(day++), 50, accuracy));
        return rows;
    };
    const std::pair<std::vector<double>, std::int64_t> cases[] = {
        {{95.0, 96.0, 95.9, 97.0}, 3}, {{97.0, 96.5, 96.0}, 0}, {{97.0, 96.9}, 1},
        {{97.0, 96.7}, 0},             {{97.0}, 0},             {{}, 0},
        {{90.0, 99.0, 98.0, 98.5}, 1},
    };
    for (const auto& [accuracies, streak] : cases) {
        EXPECT_EQ(accuracyImprovementStreak(days(accuracies)), streak) << ::testing::PrintToString(accuracies);
    }
    EXPECT_EQ(averageActiveAccuracy({test::dailyRow("a", 0, 50), test::dailyRow("b", 10, 90)}), 90.0);
    EXPECT_EQ(averageActiveAccuracy({test::dailyRow("a", 0, 50)}), std::nullopt);
}

// The builder on the real database: a few days of typing of one source.
TEST(InsightFeatureSnapshotBuilderDatabase, ValuesFromStoredTyping) {
    test::InsightDatabase db;
    using W = test::InsightDatabase::Word;
    const std::int64_t today = kJan20Noon - 12 * kInsightHour;
    for (int i = 0; i < 5; ++i) db.burst("2025-01-19", today - kInsightDay + i * 60'000, 60.0 + i);
    for (int i = 0; i < 5; ++i) db.burst("2025-01-20", today + i * 60'000, 80.0 + i);
    db.burst("2025-01-20", today + kInsightHour, 200.0, 20);  // too short for a peak
    db.day(test::dailyRow("2025-01-19", 120, 97.0, 62.0, 4, 6));
    db.day(test::dailyRow("2025-01-20", 90, 99.6, 82.0, 5, 6));
    db.word(W{today + kInsightHour, "teh", "com.example.editor", true});
    db.word(W{today + kInsightHour + 1, "teh", "com.example.editor", true});
    db.word(W{today + kInsightHour + 2, "Hello", "org.slack.desktop"});
    db.word(W{today - 9 * kInsightDay, "teh", "com.example.editor", true});
    db.word(W{today - 9 * kInsightDay + 1, "teh", "com.example.editor", false});
    db.write([](Connection& c) {
        c.run("INSERT INTO insight_pb_metrics VALUES ('best_daily_wpm', 'us', 82, 0, 0)");
        c.run("INSERT INTO insight_word_length_daily VALUES ('2025-01-20', 'us', '3-5', 4, 3, 0)");
        c.run("INSERT INTO insight_app_daily VALUES ('2025-01-20', 'us', 'com.example.editor', 3, 1, 0)");
        c.run("INSERT INTO insight_app_daily VALUES ('2025-01-20', 'us', 'org.slack.desktop', 1, 1, 0)");
    });

    DatabaseInsightSnapshotReads reads(*db.manager);
    const auto s = InsightFeatureSnapshotBuilder(reads).build("us", timeOfMilliseconds(kJan20Noon));
    EXPECT_EQ(s.totalWordEvents, 5);
    EXPECT_EQ(s.totalTypingBursts, 11);
    EXPECT_EQ(s.totalDailyStats, 2);
    EXPECT_EQ(s.todayWpm, 83.0);  // index trunc(0.9 × 4) of 80..84
    EXPECT_EQ(s.bestDailyWpm, 83.0);
    EXPECT_DOUBLE_EQ(*s.weekAccuracy, (97.0 + 99.6) / 2);
    EXPECT_EQ(s.improvementStreakDays, 1);
    EXPECT_EQ(s.perfectDaysInLast7, 1);
    EXPECT_EQ(s.dailyStreakDays, 2) << "two days in a row with typing";
    EXPECT_EQ(s.currentStreakDays, 5);
    EXPECT_EQ(s.longestStreakDays, 6);
    EXPECT_EQ(s.topErrorWord, "teh");
    EXPECT_EQ(s.topErrorWordCount, 3);
    EXPECT_DOUBLE_EQ(*s.nemesisImprovement, 0.5 - 1.0);
    EXPECT_EQ(s.uniqueVocabularyCount, 2);
    EXPECT_EQ(s.topAppBundleId, "com.example.editor");
    EXPECT_DOUBLE_EQ(*s.topAppShare, 0.75);
    EXPECT_DOUBLE_EQ(*s.workWordShare, 25.0);  // the chat application counts as work
    EXPECT_EQ(s.shortWordAccuracy, 75.0);
    EXPECT_EQ(s.pbMetrics, (std::map<std::string, double>{{"best_daily_wpm", 82.0}}));

    // A closed database fails the build with its unavailable error.
    db.manager->shutdown();
    EXPECT_THROW(InsightFeatureSnapshotBuilder(reads).build("us", timeOfMilliseconds(kJan20Noon)),
                 std::exception);
}

}  // namespace
}  // namespace tarnwick
