#include <gtest/gtest.h>

#include <cmath>

#include "models/DatabaseManager.hpp"
#include "models/InsightDayTotals.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kAggHour = 3'600'000;
constexpr std::int64_t kAggDay = 86'400'000;
constexpr std::int64_t kAggJan10 = 1'736'467'200'000;  // 2025-01-10 00:00 UTC

struct AggWord {
    std::int64_t ts;
    const char* word;
    bool corrected;
    const char* domain = "prose";
    const char* bundle = "com.example";
    const char* source = "X";
};

class QueryInsightAggregatesTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    Connection& db() { return database_.db(); }
    void words(const std::vector<AggWord>& rows) {
        for (const auto& row : rows) {
            WordEvent event;
            event.timestamp = row.ts;
            event.finalWord = event.firstAttempt = row.word;
            event.wasCorrected = row.corrected;
            event.typingDomain = std::string(row.domain);
            event.appBundleId = std::string(row.bundle);
            event.inputSourceId = std::string(row.source);
            word_event_insert_queries::insertWordEvent(event, db());
        }
    }
    void appDay(std::string date, std::string bundle, std::int64_t words, std::string source = "X") {
        InsightAppDaily row;
        row.date = std::move(date);
        row.appBundleId = std::move(bundle);
        row.totalWords = words;
        row.inputSourceId = std::move(source);
        insertRecord(db(), row);
    }

    test::RecordDatabase database_;
};

TEST_F(QueryInsightAggregatesTest, EmptySourceGivesZerosAndAbsentValues) {
    EXPECT_EQ(insight_aggregate_queries::fetchInsightRowCounts(db(), "X"), (InsightRowCounts{0, 0, 0}));
    EXPECT_EQ(insight_aggregate_queries::fetchCorrectionRates(db(), "X", kAggJan10, 7),
              insight_aggregate_queries::CorrectionRates{});
    EXPECT_EQ(insight_aggregate_queries::fetchTopErrorWord(db(), "X", 0, kAggJan10),
              insight_aggregate_queries::TopErrorWord{});
    EXPECT_EQ(insight_aggregate_queries::fetchNightWordShare(db(), "X", 0, kAggJan10), std::nullopt);
    EXPECT_EQ(insight_aggregate_queries::fetchUniqueVocabularyCount(db(), "X", 0, kAggJan10), 0);
    EXPECT_EQ(insight_aggregate_queries::fetchStreakMaxima(db(), "X", "2025-01-01"),
              insight_aggregate_queries::StreakMaxima{});
    EXPECT_EQ(insight_aggregate_queries::fetchTopAppShare(db(), "X", "2025-01-01"),
              insight_aggregate_queries::TopAppShare{});
    EXPECT_EQ(insight_aggregate_queries::fetchWorkPlayShare(db(), "X", "2025-01-01"),
              insight_aggregate_queries::WorkPlayShare{});
    EXPECT_TRUE(insight_aggregate_queries::fetchWordLengthAccuracy(db(), "X", "2025-01-01").empty());
    EXPECT_TRUE(insight_aggregate_queries::fetchInsightPBMetrics(db(), "X").empty());
    EXPECT_TRUE(insight_aggregate_queries::fetchWordEventDays(db(), "X", std::nullopt).empty());
}

TEST_F(QueryInsightAggregatesTest, RowCountsIncludeDrillsAndCountOnlyTheSource) {
    words({{1, "a", false}, {2, "b", false, "prose", "com.tarnwick.drill"}, {3, "c", false, "prose", "x", "Y"}});
    TypingBurst burst;
    burst.inputSourceId = "X";
    insertRecord(db(), burst);
    EXPECT_EQ(insight_aggregate_queries::fetchInsightRowCounts(db(), "X"), (InsightRowCounts{2, 1, 0}));
}

TEST_F(QueryInsightAggregatesTest, CorrectionRatesOfTwoAdjacentWindows) {
    const std::int64_t week = 7 * kAggDay;
    const std::int64_t now = 2 * week;
    words({{0, "a", true}, {week - 1, "b", false},                          // previous: 1 of 2
           {week, "c", true}, {week + 1, "d", true}, {now - 1, "e", false},  // recent: 2 of 3
           {now, "f", true},                                                 // after the end
           {week + 2, "g", true, "prose", "com.tarnwick.drill"}});
    const auto rates = insight_aggregate_queries::fetchCorrectionRates(db(), "X", now, 7);
    EXPECT_DOUBLE_EQ(*rates.recent, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(*rates.previous, 0.5);
}

TEST_F(QueryInsightAggregatesTest, TopErrorWordVocabularyAndNightShare) {
    words({{kAggJan10 + 20 * kAggHour, "beta", true},
           {kAggJan10 + 20 * kAggHour + 1, "alpha", true},
           {kAggJan10 + 6 * kAggHour - 1, "Alpha", false},
           {kAggJan10 + 6 * kAggHour, "gamma", false},
           {kAggJan10 + 12 * kAggHour, "ls", true, "terminal"},
           {kAggJan10 + 12 * kAggHour + 1, "ls", true, "terminal"},
           {kAggJan10 + 12 * kAggHour + 2, "zeta", true, "prose", "com.example", "Y"}});
    const std::int64_t end = kAggJan10 + kAggDay;
    EXPECT_EQ(insight_aggregate_queries::fetchTopErrorWord(db(), "X", kAggJan10, end),
              (insight_aggregate_queries::TopErrorWord{"alpha", 1}));  // tie broken by word; terminal words left out
    EXPECT_EQ(insight_aggregate_queries::fetchUniqueVocabularyCount(db(), "X", kAggJan10, end),
              3);  // alpha, beta, gamma
    // 20:00, 20:00 and 05:59 are night; 06:00 and the two at noon are not.
    EXPECT_DOUBLE_EQ(*insight_aggregate_queries::fetchNightWordShare(db(), "X", kAggJan10, end), 3.0 / 6.0);
}

// The one-pass day totals are the two per-list reads over the history rows,
// row for row, whether read from the narrow summaries or (before those are
// filled) the history itself: apps without a name, short words, drills,
// other sources and other days left out; flags and durations changed after
// the words were stored count as they stand.
TEST_F(QueryInsightAggregatesTest, OnePassDayTotalsAreTheTwoListReads) {
    const auto t = kAggJan10 + 10 * kAggHour;
    words({{t, "cat", false}, {t + 1, "castle", true}, {t + 2, "extraordinary", false, "prose", "com.other"},
           {t + 3, "an", false}, {t + 4, "ok", true, "prose", ""}, {t + 5, "lantern", false, "prose", ""},
           {t + 5, "twin", false}, {t + 6, "drilled", false, "prose", "com.tarnwick.drill"},
           {t + 7, "elsewhere", false, "prose", "com.example", "Y"}, {t + kAggDay, "tomorrow", false},
           {t - kAggDay, "yesterday", true}});
    db().execute("UPDATE word_events SET duration_ms = id * 100, was_misspelled = (final_word = 'cat')");
    db().execute("UPDATE word_events SET duration_ms = NULL WHERE final_word = 'twin'");
    const std::int64_t end = kAggJan10 + kAggDay;
    for (const bool summarized : {true, false}) {
        SCOPED_TRACE(summarized ? "from the summaries" : "from the history rows");
        if (!summarized) {
            db().execute("DELETE FROM settings WHERE key IN ('overview_words_ready', 'word_event_summaries_ready')");
        }
        ASSERT_EQ(overview_words::ready(db()) && word_event_summaries::ready(db()), summarized);
        const auto totals = fetchInsightDayTotals(db(), "X", kAggJan10, end);
        EXPECT_EQ(totals.apps, insight_aggregate_queries::fetchInsightAppTotals(db(), "X", kAggJan10, end));
        EXPECT_EQ(totals.wordLengths,
                  insight_aggregate_queries::fetchInsightWordLengthTotals(db(), "X", kAggJan10, end));
        ASSERT_EQ(totals.apps.size(), 2u);
        EXPECT_EQ(totals.apps[0].key, "com.example");
        EXPECT_EQ(totals.apps[0].totalWords, 4);
        EXPECT_EQ(totals.apps[0].correctWords, 2);
        EXPECT_EQ(totals.apps[0].sumDurationMs, 100 + 200 + 400);  // cat, castle, an; twin has none
        ASSERT_EQ(totals.wordLengths.size(), 3u);
        EXPECT_EQ(totals.wordLengths[0].key, "3-5");
        EXPECT_EQ(totals.wordLengths[0].totalWords, 2);  // cat, twin
        EXPECT_EQ(totals.wordLengths[1].key, "6-8");
        EXPECT_EQ(totals.wordLengths[1].totalWords, 2);
    }
}

TEST_F(QueryInsightAggregatesTest, AppSharesAndWorkApplications) {
    appDay("2025-01-10", "com.microsoft.Word", 30);
    appDay("2025-01-11", "com.microsoft.Word", 30);
    appDay("2025-01-10", "org.mozilla.firefox", 40);
    appDay("2025-01-10", "com.idle.app", 0);
    appDay("2025-01-01", "com.old.app", 500);
    appDay("2025-01-10", "com.other.source", 500, "Y");
    EXPECT_EQ(insight_aggregate_queries::fetchTopAppShare(db(), "X", "2025-01-10"),
              (insight_aggregate_queries::TopAppShare{"com.microsoft.Word", 0.6}));
    const auto split = insight_aggregate_queries::fetchWorkPlayShare(db(), "X", "2025-01-10");
    EXPECT_DOUBLE_EQ(*split.workShare, 0.6);
    EXPECT_DOUBLE_EQ(*split.playShare, 0.4);

    struct Case {
        const char* bundle;
        bool work;
    };
    for (const auto& c : std::vector<Case>{{"com.microsoft.WORD", true},
                                          {"com.microsoft.VSCode", true},
                                          {"com.googlecode.iterm2", true},
                                          {"org.mozilla.firefox", false},
                                          {"", false}}) {
        EXPECT_EQ(insight_aggregate_queries::isWorkAppBundle(c.bundle), c.work) << c.bundle;
    }
}

TEST_F(QueryInsightAggregatesTest, TopAppNeedsWordsAndPlayOnlyGivesZeroWork) {
    appDay("2025-01-10", "org.mozilla.firefox", 0);
    EXPECT_EQ(insight_aggregate_queries::fetchTopAppShare(db(), "X", "2025-01-10"),
              insight_aggregate_queries::TopAppShare{});
    appDay("2025-01-11", "com.spotify.client", 5);
    EXPECT_EQ(insight_aggregate_queries::fetchWorkPlayShare(db(), "X", "2025-01-10"),
              (insight_aggregate_queries::WorkPlayShare{0.0, 1.0}));
}

// The day streak counts days with typing, not the error-free words the rows'
// own streak columns count: a first day of 50 clean words is a streak of 1.
TEST_F(QueryInsightAggregatesTest, TheDayStreakCountsDaysWithTyping) {
    struct Day {
        const char* date;
        std::int64_t words;
        const char* source = "X";
    };
    struct Case {
        const char* what;
        std::vector<Day> days;
        std::optional<std::int64_t> streak;
    };
    const std::vector<Case> cases{
        {"the first day", {{"2025-01-10", 60}}, 1},
        {"three days to today", {{"2025-01-08", 5}, {"2025-01-09", 9}, {"2025-01-10", 1}}, 3},
        {"alive while today has no words yet", {{"2025-01-08", 5}, {"2025-01-09", 9}}, 2},
        {"today's row without words", {{"2025-01-09", 9}, {"2025-01-10", 0}}, 1},
        {"a day missed", {{"2025-01-07", 5}, {"2025-01-08", 5}, {"2025-01-10", 4}}, 1},
        {"the last typing two days ago", {{"2025-01-08", 5}}, std::nullopt},
        {"another input source", {{"2025-01-09", 9, "Y"}, {"2025-01-10", 9}}, 1},
        {"no rows", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db().execute("DELETE FROM daily_stats");
        for (const auto& day : c.days) {
            DailyStat stat;
            stat.date = day.date;
            stat.inputSourceId = day.source;
            stat.totalWords = day.words;
            stat.currentStreak = 50;  // error-free words, not days
            stat.longestStreak = 50;
            insertRecord(db(), stat);
        }
        EXPECT_EQ(insight_aggregate_queries::fetchActiveDayStreak(db(), "X", "2025-01-10", "2025-01-09"), c.streak);
    }
}

TEST_F(QueryInsightAggregatesTest, StreaksLengthAccuracyAndMetrics) {
    for (const auto& [date, current, longest] :
         std::vector<std::tuple<const char*, std::int64_t, std::int64_t>>{{"2025-01-09", 9, 9}, {"2025-01-10", 3, 7}}) {
        DailyStat stat;
        stat.date = date;
        stat.inputSourceId = "X";
        stat.currentStreak = current;
        stat.longestStreak = longest;
        insertRecord(db(), stat);
    }
    EXPECT_EQ(insight_aggregate_queries::fetchStreakMaxima(db(), "X", "2025-01-10"),
              (insight_aggregate_queries::StreakMaxima{3, 7}));

    insight_aggregate_queries::replaceInsightWordLengthDaily(
        db(), "X", "2025-01-10", {{"2025-01-10", "X", "3-5", 10, 9, 0}, {"2025-01-10", "X", "9+", 0, 0, 0}});
    insight_aggregate_queries::replaceInsightWordLengthDaily(db(), "X", "2025-01-11",
                                                             {{"2025-01-11", "X", "3-5", 10, 6, 0}});
    EXPECT_EQ(insight_aggregate_queries::fetchWordLengthAccuracy(db(), "X", "2025-01-10"),
              (std::map<std::string, double>{{"3-5", 75.0}}));
    insight_aggregate_queries::replaceInsightWordLengthDaily(db(), "X", "2025-01-11", {});
    EXPECT_EQ(insight_aggregate_queries::fetchWordLengthAccuracy(db(), "X", "2025-01-10"),
              (std::map<std::string, double>{{"3-5", 90.0}}));

    insight_aggregate_queries::replaceInsightAppDaily(db(), "X", "2025-01-10", {{"2025-01-10", "X", "a", 5, 5, 0}});
    insight_aggregate_queries::replaceInsightAppDaily(db(), "X", "2025-01-10", {{"2025-01-10", "X", "b", 2, 2, 0}});
    EXPECT_EQ(insight_aggregate_queries::fetchTopAppShare(db(), "X", "2025-01-10"),
              (insight_aggregate_queries::TopAppShare{"b", 1.0}));
}

TEST_F(QueryInsightAggregatesTest, WordImprovementAndTypingDays) {
    const std::int64_t now = kAggJan10 + 14 * kAggDay;
    const std::int64_t recentStart = now - 7 * kAggDay, previousStart = now - 14 * kAggDay;
    words({{previousStart, "Teh", true}, {previousStart + 1, "teh", true},  // previous: 2 of 2
           {recentStart, "teh", false}, {recentStart + 1, "TEH", true},      // recent: 1 of 2
           {now - 1, "only", false},
           {now + 5, "late", false, "prose", "com.tarnwick.drill"}});
    EXPECT_DOUBLE_EQ(*insight_aggregate_queries::fetchWordCorrectionRateImprovement(db(), "TEH", "X", recentStart, now,
                                                                                    previousStart),
                     0.5);
    EXPECT_EQ(insight_aggregate_queries::fetchWordCorrectionRateImprovement(db(), "only", "X", recentStart, now,
                                                                            previousStart),
              std::nullopt);
    // Words seeked by their spellings and words lowered row by row (long,
    // not ASCII) alike: previous 1 of 1 corrected, recent 0 of 2.
    const auto asciiUpper = [](std::string word) {
        for (char& c : word) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return word;
    };
    for (const std::string word : {"it's-2x", "misspellings", "\xc3\xa4rger"}) {
        SCOPED_TRACE(word);
        const std::string upper = asciiUpper(word), mixed = asciiUpper(word.substr(0, 2)) + word.substr(2);
        const std::string plural = word + "s";
        words({{previousStart + 10, upper.c_str(), true},
               {recentStart + 10, word.c_str(), false},
               {recentStart + 11, mixed.c_str(), false},
               {recentStart + 12, plural.c_str(), true},
               {recentStart + 13, word.c_str(), true, "prose", "com.example", "Y"}});
        EXPECT_DOUBLE_EQ(insight_aggregate_queries::fetchWordCorrectionRateImprovement(db(), upper, "X", recentStart,
                                                                                       now, previousStart)
                             .value_or(-1),
                         1.0);
    }
    EXPECT_EQ(insight_aggregate_queries::fetchWordEventDays(db(), "X", std::nullopt),
              (std::vector<std::string>{"2025-01-10", "2025-01-17", "2025-01-23", "2025-01-24"}));
    EXPECT_EQ(insight_aggregate_queries::fetchWordEventDays(db(), "X", now), (std::vector<std::string>{"2025-01-24"}));
}

TEST_F(QueryInsightAggregatesTest, TypingDaysFollowLocalMidnightsAcrossAClockChange) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    // Berlin local times; 2025-03-30 has 23 hours.
    words({{1'743'287'400'000, "a", false},                    // 03-29 23:30
           {1'743'289'800'000, "b", false},                    // 03-30 00:10
           {1'743'290'400'000, "c", false},                    // 03-30 00:20
           {1'743'290'400'000, "d", false, "prose", "x", "Y"},  // another source
           {1'743'371'400'000, "e", false},                    // 03-30 23:50
           {1'743'372'300'000, "f", false}});                  // 03-31 00:05
    EXPECT_EQ(insight_aggregate_queries::fetchWordEventDays(db(), "X", std::nullopt),
              (std::vector<std::string>{"2025-03-29", "2025-03-30", "2025-03-31"}));
    EXPECT_EQ(insight_aggregate_queries::fetchWordEventDays(db(), "X", 1'743'290'400'000),
              (std::vector<std::string>{"2025-03-30", "2025-03-31"}));
    EXPECT_EQ(insight_aggregate_queries::fetchWordEventDays(db(), "Y", std::nullopt),
              (std::vector<std::string>{"2025-03-30"}));
}

// The reads over the word timing summary and over word_events agree, at
// local hours that a clock change moves and in a zone whose offset is not a
// whole quarter hour (Monrovia kept -0:44:30 until 1972).
TEST_F(QueryInsightAggregatesTest, SummaryAndWordReadsAgreeAroundClockChanges) {
    const auto bothWays = [&](auto&& read) {
        const auto summarized = read();
        db().run("DELETE FROM settings WHERE key = ?", std::string("word_event_summaries_ready"));
        const auto scanned = read();
        db().run("INSERT INTO settings (key, value) VALUES (?, '1')", std::string("word_event_summaries_ready"));
        EXPECT_EQ(summarized, scanned);
        return summarized;
    };
    const auto inZone = [](const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    };
    struct Case {
        const char* zone;
        std::vector<AggWord> words;
        double nightShare;
    };
    const std::vector<Case> cases = {
        {"Europe/Berlin",
         {{1'743'296'399'000, "a", true, "prose", "com.example", "spring"},   // 01:59:59 CET
          {1'743'296'400'000, "b", false, "prose", "com.example", "spring"},  // 03:00 CEST
          {1'743'307'199'999, "c", false, "prose", "com.example", "spring"},  // 05:59:59.999
          {1'743'307'200'000, "d", true, "prose", "com.example", "spring"},   // 06:00
          {1'743'357'599'000, "d", true, "prose", "com.example", "spring"},   // 19:59:59
          {1'743'357'600'000, "e", false, "prose", "com.example", "spring"}},  // 20:00
         4.0 / 6.0},
        {"Europe/Berlin",
         {{1'761'438'600'000, "a", true, "prose", "com.example", "autumn"},   // 02:30 CEST
          {1'761'442'200'000, "a", true, "prose", "com.example", "autumn"},   // 02:30 CET
          {1'761'454'799'000, "b", false, "prose", "com.example", "autumn"},  // 05:59:59
          {1'761'454'800'000, "c", true, "terminal", "com.example", "autumn"},  // 06:00
          {1'761'505'200'000, "c", true, "terminal", "com.example", "autumn"}},  // 20:00
         4.0 / 5.0},
        {"Africa/Monrovia",
         {{44'657'069'000, "a", false, "prose", "com.example", "offset"},    // 19:59:59
          {44'657'070'000, "b", true, "prose", "com.example", "offset"},     // 20:00
          {44'693'069'000, "c", false, "prose", "com.example", "offset"},    // 05:59:59
          {44'693'070'000, "d", false, "prose", "com.example", "offset"}},   // 06:00
         2.0 / 4.0},
    };
    const std::vector<insight_aggregate_queries::TopErrorWord> topErrors = {{"d", 2}, {"a", 2}, {"b", 1}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.words.front().source);
        inZone(c.zone);
        words(c.words);
        const std::string source = c.words.front().source;
        const std::int64_t from = c.words.front().ts - kAggDay, to = c.words.back().ts + 1;
        const auto night =
            bothWays([&] { return insight_aggregate_queries::fetchNightWordShare(db(), source, from, to); });
        ASSERT_TRUE(night);
        EXPECT_DOUBLE_EQ(*night, c.nightShare);
        EXPECT_EQ(bothWays([&] { return insight_aggregate_queries::fetchTopErrorWord(db(), source, from, to); }),
                  topErrors[i]);
        bothWays([&] { return insight_aggregate_queries::fetchCorrectionRates(db(), source, to, 1); });
        bothWays([&] { return insight_aggregate_queries::fetchCorrectionRates(db(), source, c.words[2].ts, 1); });
    }
    test::pinLocalTimeZoneToUtc();
}

TEST(QueryFlowBurstProfileTest, PercentileSpreadAndLongestBurst) {
    const auto burst = [](double wpm, std::int64_t start, std::int64_t end, std::int64_t chars = 60) {
        TypingBurst b;
        b.wpm = wpm;
        b.startTs = start;
        b.endTs = end;
        b.charCount = chars;
        return b;
    };
    EXPECT_EQ(insight_aggregate_queries::flowBurstProfile({}), insight_aggregate_queries::FlowBurstProfile{});
    const auto two = insight_aggregate_queries::flowBurstProfile({burst(40, 0, 5000), burst(60, 10'000, 9'000)});
    EXPECT_EQ(two.p90Wpm, 40);
    EXPECT_EQ(two.wpmCoefficientOfVariation, std::nullopt);
    EXPECT_EQ(two.longestBurstSeconds, 5.0);
    const auto three = insight_aggregate_queries::flowBurstProfile(
        {burst(0, 0, 90'000), burst(40, 0, 1), burst(60, 0, 1), burst(80, 0, 1)});
    EXPECT_EQ(three.p90Wpm, 60);
    EXPECT_NEAR(*three.wpmCoefficientOfVariation, std::sqrt(800.0 / 3.0) / 60.0, 1e-12);
    EXPECT_EQ(three.longestBurstSeconds, 90.0);  // a burst at 0 WPM still counts for length
    // The pace is that of the bursts the flow speed reads, 40 characters and
    // more: a short fast spurt moves it no more than on the Dashboard.
    const auto spurt = insight_aggregate_queries::flowBurstProfile(
        {burst(40, 0, 1), burst(60, 0, 1), burst(80, 0, 1), burst(150, 0, 1, 39), burst(160, 0, 1, 12)});
    EXPECT_EQ(spurt.p90Wpm, 60);
    EXPECT_EQ(insight_aggregate_queries::flowBurstProfile({burst(150, 0, 1, 39)}).p90Wpm, std::nullopt);
}

// The rewrite replaces the aggregate's own keys of one input source, all or
// nothing; the stage pipeline's transition markers in the same table stay.
TEST(QueryInsightAggregatesManagerTest, PersonalBestRewriteIsAllOrNothing) {
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    const std::string marker = "stage.transition.demotionFired.eventMs";
    manager->requireWriter()->write([&](Connection& db) {
        db.run("INSERT INTO insight_pb_metrics (metric_key, input_source_id, value, achieved_at_ms, updated_at_ms) "
               "VALUES (?, 'X', 7, 7, 7)",
               marker);
    });
    insight_aggregate_queries::replaceInsightPBMetrics(
        *manager, "X", {{"best_daily_wpm", "X", 1, 1, 1}, {"longest_streak_days", "X", 2, 2, 2}});
    insight_aggregate_queries::replaceInsightPBMetrics(*manager, "Y", {{"best_daily_wpm", "Y", 9, 9, 9}});
    insight_aggregate_queries::replaceInsightPBMetrics(
        *manager, "X", {{"best_daily_wpm", "X", 3, 3, 3}, {"best_daily_wpm", "X", 4, 4, 4}});
    using Metrics = std::map<std::string, double>;
    EXPECT_EQ(insight_aggregate_queries::fetchInsightPBMetrics(*manager, "X"),
              (Metrics{{"best_daily_wpm", 4}, {marker, 7}}));

    manager->requireWriter()->write([](Connection& db) {
        db.execute("CREATE TRIGGER refuse_bad BEFORE INSERT ON insight_pb_metrics WHEN NEW.metric_key = 'bad' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_THROW(insight_aggregate_queries::replaceInsightPBMetrics(
                     *manager, "X", {{"best_burst_wpm", "X", 5, 5, 5}, {"bad", "X", 6, 6, 6}}),
                 DatabaseError);
    EXPECT_EQ(insight_aggregate_queries::fetchInsightPBMetrics(*manager, "X"),
              (Metrics{{"best_daily_wpm", 4}, {marker, 7}}));
    EXPECT_EQ(insight_aggregate_queries::fetchInsightPBMetrics(*manager, "Y"), (Metrics{{"best_daily_wpm", 9}}));
    EXPECT_EQ(insight_aggregate_queries::fetchInsightRowCounts(*manager, "Y"), (InsightRowCounts{0, 0, 0}));
    manager->shutdown();
}

}  // namespace
}  // namespace tarnwick
