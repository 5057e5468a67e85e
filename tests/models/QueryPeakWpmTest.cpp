#include <gtest/gtest.h>

#include <functional>

#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/KeptWholeHistoryPeak.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

using DailyPeaks = std::vector<std::pair<std::string, double>>;
constexpr std::int64_t kPeakHour = 3'600'000;
constexpr std::int64_t kPeakJan10 = 1'736'467'200'000;  // 2025-01-10 00:00 UTC

class QueryPeakWpmTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    Connection& db() { return database_.db(); }
    void burst(std::string date, double wpm, std::int64_t chars = 40, std::string source = "X",
               std::int64_t startTs = 0, std::int64_t endTs = 0) {
        TypingBurst b;
        b.date = std::move(date);
        b.wpm = wpm;
        b.charCount = chars;
        b.inputSourceId = std::move(source);
        b.startTs = startTs;
        b.endTs = endTs;
        insertRecord(db(), b);
    }

    test::RecordDatabase database_;
};

TEST(QueryPercentileTest, NearestRankBelowWithoutInterpolation) {
    struct Case {
        std::vector<double> values;
        double p;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {{}, 0.9, std::nullopt},
        {{70}, 0.9, 70},
        {{100, 50}, 0.9, 50},
        {{100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, 0.9, 90},
        {{1, 2, 3}, 1.0, 3},
        {{1, 2, 3}, 2.0, 3},   // clamped to the last
        {{1, 2, 3}, -1.0, 1},  // clamped to the first
    };
    for (const auto& c : cases) EXPECT_EQ(peak_wpm_queries::percentile(c.values, c.p), c.expected);
}

TEST_F(QueryPeakWpmTest, RangedPeakCountsOnlyLongPositiveBursts) {
    for (int i = 1; i <= 10; ++i) burst(i <= 5 ? "2025-01-01" : "2025-01-02", i * 10.0);
    burst("2025-01-01", 500, 39);  // too short
    burst("2025-01-01", 0, 400);   // no speed
    burst("2025-01-02", 1000, 40, "Y");
    using Sample = peak_wpm_queries::PeakWPMSample;
    struct Case {
        std::optional<std::string> source, from, to;
        Sample expected;
    };
    const std::vector<Case> cases = {
        {"X", std::nullopt, std::nullopt, {90.0, 10}},
        {std::nullopt, std::nullopt, std::nullopt, {100.0, 11}},  // every source pooled
        {"X", "2025-01-02", std::nullopt, {90.0, 5}},
        {"X", std::nullopt, "2025-01-01", {40.0, 5}},
        {"X", "2025-01-03", "2025-01-09", {std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(peak_wpm_queries::fetchPeakWPMWithSampleCount(db(), c.source, c.from, c.to), c.expected);
    }
}

TEST_F(QueryPeakWpmTest, DailyPeaksNeedTheMinimumSamples) {
    for (int i = 1; i <= 5; ++i) burst("2025-01-02", i * 10.0);
    for (int i = 1; i <= 4; ++i) burst("2025-01-01", i * 10.0);
    burst("2025-01-03", 10, 20);
    EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(db(), "X", std::nullopt, std::nullopt, 5),
              (DailyPeaks{{"2025-01-02", 40.0}}));
    EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(db(), std::nullopt, std::nullopt, "2025-01-01", 0),
              (DailyPeaks{{"2025-01-01", 30.0}}));
    EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(db(), "X", std::nullopt, std::nullopt, 1),
              (DailyPeaks{{"2025-01-01", 30.0}, {"2025-01-02", 40.0}}));
}

// Scheduled reads share one read of the whole history's daily peaks, kept
// between them: a span of days is cut from it, a span asked for before it
// keeps its own days, and a commit that adds, rewrites or removes a burst is
// seen by the next read.
TEST(KeptDailyPeaksTest, SpansAreCutFromTheKeptHistoryAndFollowEveryChangeOfTheBursts) {
    test::pinLocalTimeZoneToUtc();
    test::InsightDatabase database;
    auto& manager = *database.manager;
    for (int day = 1; day <= 3; ++day) {
        for (int i = 1; i <= 5; ++i) database.burst("2025-01-0" + std::to_string(day), day * 100 + i, 10.0 * i + day);
    }
    database.burst("2025-01-02", 999, 500, 20);  // too short to count
    struct Span {
        std::optional<std::string> from, to;
    };
    const std::vector<Span> spans = {{"2025-01-02", "2025-01-03"},  {std::nullopt, std::nullopt},
                                     {std::nullopt, "2025-01-02"},  {"2025-01-02", std::nullopt},
                                     {"2025-01-02", "2025-01-02"},  {"2025-01-02", "2025-01-03"},
                                     {"2025-01-04", std::nullopt}};
    const auto expectAsRead = [&](const char* after) {
        for (const auto& span : spans) {
            const auto direct = database.read([&](Connection& c) {
                return peak_wpm_queries::fetchDailyPeakWPM(c, std::string("us"), span.from, span.to, 5);
            });
            // The first read starts the watch, the next keeps what it read, the last reuses it.
            for (int read = 0; read < 3; ++read) {
                EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(manager, std::string("us"), span.from, span.to, 5),
                          direct)
                    << after << ", from " << span.from.value_or("-") << " to " << span.to.value_or("-");
            }
        }
    };
    expectAsRead("at first");
    EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(manager, std::string("us"), std::nullopt, std::nullopt, 5),
              (DailyPeaks{{"2025-01-01", 41.0}, {"2025-01-02", 42.0}, {"2025-01-03", 43.0}}));
    database.burst("2025-01-04", 400, 70);  // a day's fifth burst: the day appears
    for (int i = 1; i <= 4; ++i) database.burst("2025-01-04", 400 + i, 60);
    expectAsRead("after new bursts");
    // Bursts are rewritten or removed in place only with the revision raised, as the statistics' reset does.
    const auto inPlace = [&](const char* sql) {
        database.write([&](Connection& c) {
            c.execute(sql);
            overview_projection_revision::raise(c);
        });
    };
    inPlace("UPDATE typing_bursts SET wpm = 90 WHERE date = '2025-01-01'");
    expectAsRead("after a rescored day");
    inPlace("DELETE FROM typing_bursts WHERE date = '2025-01-03'");
    expectAsRead("after a removed day");
    EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(manager, std::string("us"), std::nullopt, std::nullopt, 5),
              (DailyPeaks{{"2025-01-01", 90.0}, {"2025-01-02", 42.0}, {"2025-01-04", 60.0}}));
}

// A launch takes the whole history's days from the copy the last one kept,
// and reads only the days of the bursts stored since; a copy that no longer
// holds is read anew. Every launch gives what a fresh read gives.
TEST(KeptDailyPeaksTest, ALaunchReadsOnlyTheDaysOfTheBurstsStoredSinceTheKeptCopy) {
    test::pinLocalTimeZoneToUtc();
    test::InsightDatabase database;
    std::int64_t at = 0;
    const auto bursts = [&](const std::string& day, double wpm, const std::string& source = "us") {
        for (int i = 1; i <= 5; ++i) database.burst(day, ++at, wpm + i, 60, source);
    };
    bursts("2025-01-01", 40);
    bursts("2025-01-02", 50);
    bursts("2025-01-03", 60);
    const auto kept = [] { return test::telemetryCounter("daily_peaks.kept_history"); };
    // Reads the whole history in a new launch: whether the kept copy served it, and that it reads as a fresh read.
    const auto keptInNewLaunch = [&](const std::string& step) {
        database.manager->shutdown();
        database.manager = database.openManager();
        const auto before = kept();
        const auto direct = database.read([](Connection& c) {
            return peak_wpm_queries::fetchDailyPeakWPM(c, std::string("us"), std::nullopt, std::nullopt, 5);
        });
        // From before the first day, as the trends' longest range asks: the whole history.
        EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(*database.manager, std::string("us"), "2016-01-01",
                                                      std::nullopt, 5),
                  direct)
            << step;
        return kept() > before;
    };
    EXPECT_FALSE(keptInNewLaunch("nothing kept yet"));
    EXPECT_TRUE(keptInNewLaunch("nothing stored since"));

    struct Case {
        const char* change;
        std::function<void()> apply;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"bursts of the newest day and a new one", [&] {
             bursts("2025-01-03", 80);
             bursts("2025-01-04", 30);
         }, true},
        {"a burst of an old day", [&] { database.burst("2025-01-01", ++at, 99); }, true},
        {"bursts of another source", [&] { bursts("2025-01-05", 70, "de"); }, true},
        {"the bursts rewritten in place",
         [&] { database.write([](Connection& db) { overview_projection_revision::raise(db); }); }, false},
        {"a damaged copy",
         [&] {
             database.write([](Connection& db) {
                 db.execute("UPDATE settings SET value = '{\"days\": 1}' WHERE key LIKE 'daily_peaks_kept_v1_%'");
             });
         },
         false},
    };
    for (const auto& c : cases) {
        c.apply();
        EXPECT_EQ(keptInNewLaunch(c.change), c.kept) << c.change;
        EXPECT_TRUE(keptInNewLaunch(std::string("after: ") + c.change)) << c.change;
    }
    EXPECT_EQ(database.read([](Connection& c) {
                  return peak_wpm_queries::fetchDailyPeakWPM(c, std::string("us"), std::nullopt, std::nullopt, 5);
              }),
              (DailyPeaks{{"2025-01-01", 45.0}, {"2025-01-02", 54.0}, {"2025-01-03", 84.0}, {"2025-01-04", 34.0}}));
}

// A rewrite in place that leaves the bursts as they are (the one-time
// fills') raises the revision behind the copy in memory: the next read stores
// the copy again, so the next launch need not read every burst.
TEST(KeptDailyPeaksTest, ARewriteInPlaceBehindTheCopyInMemoryIsStoredByTheNextRead) {
    test::pinLocalTimeZoneToUtc();
    test::InsightDatabase database;
    for (int day = 1; day <= 3; ++day) {
        for (int i = 1; i <= 5; ++i) database.burst("2025-01-0" + std::to_string(day), day * 100 + i, 10.0 * i + day);
    }
    const auto whole = [&] {
        return peak_wpm_queries::fetchDailyPeakWPM(*database.manager, std::string("us"), std::nullopt, std::nullopt, 5);
    };
    const auto peaks = whole();
    for (int read = 0; read < 2; ++read) EXPECT_EQ(whole(), peaks);  // now from memory
    database.write([](Connection& db) { overview_projection_revision::raise(db); });
    EXPECT_EQ(whole(), peaks);
    EXPECT_EQ(whole(), peaks);

    database.manager->shutdown();
    database.manager = database.openManager();
    const auto kept = test::telemetryCounter("daily_peaks.kept_history");
    EXPECT_EQ(whole(), peaks);
    EXPECT_EQ(test::telemetryCounter("daily_peaks.kept_history"), kept + 1) << "the next launch reads the stored copy";
}

// The whole history's peak holds while nothing it read moved: another
// source's bursts leave it, the source's own, a rewrite in place or another
// history at its marks read every burst again, and a damaged copy is read anew.
TEST(KeptWholeHistoryPeakTest, IsReadAgainOnlyOnceTheSourcesBurstsMoved) {
    test::InsightDatabase database;
    std::int64_t at = 0;
    for (int i = 1; i <= 10; ++i) database.burst("2025-01-01", ++at, 10.0 * i);
    // Whether the kept copy served the read, which gives what every burst gives; a new copy is stored.
    const auto kept = [&](const std::string& step) {
        std::optional<std::string> keep;
        const auto sample = database.read([&](Connection& c) { return kept_whole_history_peak::read(c, "us", keep); });
        const auto direct = database.read([](Connection& c) {
            return peak_wpm_queries::fetchPeakWPMWithSampleCount(c, std::string("us"), std::nullopt, std::nullopt);
        });
        EXPECT_EQ(sample, direct) << step;
        if (keep) {
            database.write([&](Connection& db) { Setting::upsert(db, {kept_whole_history_peak::key("us"), *keep}); });
        }
        return !keep;
    };
    EXPECT_FALSE(kept("nothing kept yet"));
    EXPECT_TRUE(kept("nothing stored since"));

    struct Case {
        const char* change;
        std::function<void()> apply;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a burst of another source", [&] { database.burst("2025-01-02", ++at, 500, 60, "de"); }, true},
        {"a burst of the source", [&] { database.burst("2025-01-02", ++at, 200); }, false},
        {"the bursts rewritten in place",
         [&] { database.write([](Connection& db) { overview_projection_revision::raise(db); }); }, false},
        {"another history at the marks",
         [&] {
             database.write([](Connection& db) {
                 db.execute("UPDATE typing_bursts SET start_ts = start_ts + 1"
                            " WHERE id = (SELECT MAX(id) FROM typing_bursts)");
             });
         },
         false},
        {"a damaged copy",
         [&] {
             database.write([](Connection& db) {
                 db.execute("UPDATE settings SET value = '{\"peak\": 1}' WHERE key = 'whole_history_peak_kept_v1_us'");
             });
         },
         false},
    };
    for (const auto& c : cases) {
        c.apply();
        EXPECT_EQ(kept(c.change), c.kept) << c.change;
        EXPECT_TRUE(kept(std::string("after: ") + c.change)) << c.change;
    }
    // A source without a counted burst keeps its lack of a peak.
    const auto none = kept_whole_history_peak::decode(kept_whole_history_peak::encode({}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->sample, peak_wpm_queries::PeakWPMSample{});
}

TEST_F(QueryPeakWpmTest, HourlyPeaksUseOneOffsetAndAnExclusiveWindowStart) {
    const std::int64_t now = kPeakJan10 + 30 * 86'400'000LL;
    const std::int64_t windowStart = now - 30 * 86'400'000LL;
    burst("d", 90, 40, "X", windowStart);                              // at the start: outside
    burst("d", 50, 40, "X", windowStart + 23 * kPeakHour + 59 * 60'000);  // 23:59 -> hour 23
    burst("d", 60, 40, "X", windowStart + 23 * kPeakHour + 1);
    burst("d", 70, 40, "Y", windowStart + 5 * kPeakHour);
    EXPECT_EQ(peak_wpm_queries::fetchHourlyPeakWPM(db(), "X", 30, 1, now, 0), (std::map<int, double>{{23, 50.0}}));
    EXPECT_EQ(peak_wpm_queries::fetchHourlyPeakWPM(db(), "X", 30, 3, now, 0), (std::map<int, double>{}));
    EXPECT_EQ(peak_wpm_queries::fetchHourlyPeakWPM(db(), std::nullopt, 30, 1, now, 2 * 3600),
              (std::map<int, double>{{1, 50.0}, {7, 70.0}}));
}

TEST_F(QueryPeakWpmTest, BurstPeakSummaryIsTheBestWordRateOfLongBursts) {
    const auto word = [&](std::int64_t ts, const char* bundle = "com.example", const char* source = "X") {
        WordEvent event;
        event.timestamp = ts;
        event.finalWord = event.firstAttempt = "w";
        event.appBundleId = std::string(bundle);
        event.inputSourceId = std::string(source);
        word_event_insert_queries::insertWordEvent(event, db());
    };
    const std::int64_t t = kPeakJan10;
    burst("2025-01-10", 0, 0, "X", t, t + 60'000);  // 4 words in a minute
    for (int i = 0; i < 4; ++i) word(t + i * 1000);
    word(t + 2000, "com.tarnwick.drill");  // drill words do not count
    word(t + 3000, "com.example", "Y");    // nor words of another source
    burst("2025-01-10", 0, 0, "X", t + 100'000, t + 110'000);  // under 15 s
    for (int i = 0; i < 9; ++i) word(t + 100'000 + i);
    burst("2025-01-11", 0, 0, "X", t + 200'000, t + 215'000);  // 100 words in 15 s: capped
    for (int i = 0; i < 100; ++i) word(t + 200'000 + i);
    burst("2025-01-12", 0, 0, "X", t + 300'000, t + 400'000);  // no word inside

    using Summary = peak_wpm_queries::BurstPeakSummary;
    EXPECT_EQ(peak_wpm_queries::fetchBurstPeakSummary(db(), "2025-01-10", "2025-01-10", "X"), (Summary{4.0, 2}));
    EXPECT_EQ(peak_wpm_queries::fetchBurstPeakSummary(db(), "2025-01-10", "2025-01-12", std::nullopt),
              (Summary{250.0, 4}));
    EXPECT_EQ(peak_wpm_queries::fetchBurstPeakSummary(db(), "2025-01-12", "2025-01-12", "X"), std::nullopt);
    EXPECT_EQ(peak_wpm_queries::fetchBurstPeakSummary(db(), "2025-01-13", "2025-01-20", "X"), std::nullopt);
}

TEST(QueryPeakWpmManagerTest, AsyncReadsAndTheDefaultBurstPeakQuery) {
    test::pinLocalTimeZoneToUtc();
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    using namespace std::chrono;
    const auto jan10 = system_clock::time_point(milliseconds(kPeakJan10));
    manager->requireWriter()->write([&](Connection& db) {
        for (int i = 1; i <= 5; ++i) {
            TypingBurst b;
            b.date = "2025-01-10";
            b.wpm = i * 10.0;
            b.charCount = 50;
            b.inputSourceId = "X";
            b.startTs = kPeakJan10;
            b.endTs = kPeakJan10 + 20'000;
            insertRecord(db, b);
        }
        WordEvent event;
        event.timestamp = kPeakJan10 + 1;
        event.finalWord = event.firstAttempt = "w";
        event.appBundleId = "com.example";
        event.inputSourceId = "X";
        word_event_insert_queries::insertWordEvent(event, db);
    });
    EXPECT_EQ(peak_wpm_queries::fetchPeakWPM(*manager, "X", jan10, jan10), 40.0);
    EXPECT_EQ(peak_wpm_queries::fetchPeakWPM(*manager, "X", jan10 + hours(24), std::nullopt), std::nullopt);
    EXPECT_EQ(peak_wpm_queries::fetchPeakWPMWithSampleCount(*manager, std::nullopt, std::nullopt, std::nullopt),
              (peak_wpm_queries::PeakWPMSample{40.0, 5}));
    EXPECT_EQ(peak_wpm_queries::fetchDailyPeakWPM(*manager, "X", "2025-01-10", "2025-01-10", 5),
              (DailyPeaks{{"2025-01-10", 40.0}}));
    EXPECT_TRUE(peak_wpm_queries::fetchHourlyPeakWPM(*manager, "X", 30, 5).empty());  // long before the window

    peak_wpm_queries::BurstPeakRequest request;
    request.todayStartDayKey = request.todayEndDayKey = "2025-01-10";
    request.inputSourceID = "X";
    const auto summaries = peak_wpm_queries::fetchBurstPeakSummaries(*manager, "test.read", request);
    ASSERT_TRUE(summaries.today);
    EXPECT_EQ(summaries.today->count, 5);
    EXPECT_DOUBLE_EQ(summaries.today->maxWpm, 3.0);  // one word in 20 seconds
    manager->shutdown();
}

}  // namespace
}  // namespace tarnwick
