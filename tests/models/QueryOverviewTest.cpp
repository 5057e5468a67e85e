#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include "models/DatabaseManager.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/OverviewProjectionRecords.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kOverviewDay = 86'400'000;
constexpr std::int64_t kOverviewJan1 = 1'735'689'600'000;  // 2025-01-01 00:00 UTC
constexpr std::int64_t kBurstA = kOverviewJan1 + 3'600'000;
constexpr std::int64_t kBurstB = kOverviewJan1 + 7'200'000;

// ---------------------------------------------------------------- tables

class OverviewProjectionTablesTest : public ::testing::Test {
protected:
    static OverviewProjectionDayRow day(const std::string& source, const std::string& date, std::int64_t words) {
        OverviewProjectionDayRow row;
        row.inputSourceId = source;
        row.date = date;
        row.totalWords = words;
        row.weightedWpmNumerator = 1.5 * static_cast<double>(words);
        row.correctionDeltaMs = 7;
        return row;
    }
    static OverviewProjectionAppDayRow app(const std::string& source, const std::string& date,
                                           const std::string& bundle) {
        return {source, date, bundle, 3, 2, 10.5, 2.0};
    }
    Connection& db() { return database_.db(); }
    test::RecordDatabase database_;
};

TEST_F(OverviewProjectionTablesTest, ReplaceRewritesEveryRowOfTheSourceOnly) {
    overview_projection_queries::replaceOverviewProjectionRows(
        db(), "X", {day("X", "2025-01-02", 5), day("X", "2025-01-01", 4)},
        {app("X", "2025-01-02", "com.a"), app("X", "2025-01-01", "com.z"), app("X", "2025-01-01", "com.b")});
    overview_projection_queries::replaceOverviewProjectionRows(db(), "", {day("", "2025-01-01", 1)},
                                                               {app("", "2025-01-01", "a")});

    EXPECT_EQ(overview_projection_queries::fetchProjectedDays(db(), "X"),
              (std::vector<std::string>{"2025-01-01", "2025-01-02"}));
    const auto days = overview_projection_queries::fetchOverviewProjectionDayRows(db(), "X");
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0], day("X", "2025-01-01", 4));
    const auto apps = overview_projection_queries::fetchOverviewProjectionAppDayRows(db(), "X");
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].appBundleId, "com.b");
    EXPECT_EQ(apps[1].appBundleId, "com.z");
    EXPECT_EQ(apps[2], app("X", "2025-01-02", "com.a"));

    // A smaller set drops the missing day; empty arrays leave the source empty; '' keeps its rows.
    overview_projection_queries::replaceOverviewProjectionRows(db(), "X", {day("X", "2025-01-02", 6)}, {});
    EXPECT_EQ(overview_projection_queries::fetchProjectedDays(db(), "X"), std::vector<std::string>{"2025-01-02"});
    overview_projection_queries::replaceOverviewProjectionRows(db(), "X", {}, {});
    EXPECT_TRUE(overview_projection_queries::fetchOverviewProjectionDayRows(db(), "X").empty());
    EXPECT_TRUE(overview_projection_queries::fetchOverviewProjectionAppDayRows(db(), "X").empty());
    EXPECT_EQ(overview_projection_queries::fetchOverviewProjectionDayRows(db(), "").size(), 1u);
    EXPECT_EQ(overview_projection_queries::fetchOverviewProjectionAppDayRows(db(), "").size(), 1u);
}

TEST_F(OverviewProjectionTablesTest, ADuplicateRowFailsAndTheTransactionKeepsTheOldRows) {
    overview_projection_queries::replaceOverviewProjectionRows(db(), "X", {day("X", "2025-01-01", 4)}, {});
    db().execute("BEGIN");
    EXPECT_THROW(overview_projection_queries::replaceOverviewProjectionRows(
                     db(), "X", {day("X", "2025-01-03", 1), day("X", "2025-01-03", 2)}, {}),
                 DatabaseError);
    db().execute("ROLLBACK");
    EXPECT_EQ(overview_projection_queries::fetchProjectedDays(db(), "X"), std::vector<std::string>{"2025-01-01"});
}

TEST_F(OverviewProjectionTablesTest, MetaAndSnapshotUpsertsOverwriteEveryColumn) {
    EXPECT_FALSE(overview_projection_queries::fetchOverviewProjectionMeta(db(), "X"));
    EXPECT_FALSE(overview_projection_queries::fetchOverviewProjectionSnapshot(db(), "X"));

    OverviewProjectionMetaRecord meta{"X", 1, 2, 30, 40, "2025-01-01", 500, 6, "abc", "cbf29ce484222325", 700};
    overview_projection_queries::upsertOverviewProjectionMeta(db(), meta);
    EXPECT_EQ(overview_projection_queries::fetchOverviewProjectionMeta(db(), "X"), meta);
    meta.lastDailyStatDate.reset();
    meta.checksum.reset();
    meta.lastWordEventId = 31;
    overview_projection_queries::upsertOverviewProjectionMeta(db(), meta);
    EXPECT_EQ(overview_projection_queries::fetchOverviewProjectionMeta(db(), "X"), meta);
    EXPECT_EQ(database_.row("SELECT COUNT(*), last_daily_stat_date, checksum FROM overview_projection_meta"),
              "1|NULL|NULL");

    OverviewProjectionSnapshotRecord snapshot{"X", "{\"a\":1}", 10, 3, "sum"};
    overview_projection_queries::upsertOverviewProjectionSnapshot(db(), snapshot);
    snapshot.snapshotJSON = "{}";
    snapshot.checksum.reset();
    overview_projection_queries::upsertOverviewProjectionSnapshot(db(), snapshot);
    EXPECT_EQ(overview_projection_queries::fetchOverviewProjectionSnapshot(db(), "X"), snapshot);
    EXPECT_FALSE(overview_projection_queries::fetchOverviewProjectionSnapshot(db(), ""));
}

// ---------------------------------------------------------------- source reads

struct OverviewWord {
    std::int64_t ts;
    const char* word;
    const char* bundle;
    std::optional<std::string> source;
    bool corrected = false;
    bool misspelled = false;
};

class OverviewSourceReadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        // 1 January, source X: a stat row; burst A (15 s) and burst B (14.9 s).
        addStat("2025-01-01", "X", 10, 8);
        burstA_ = addBurst("2025-01-01", kBurstA, 15'000, 60, 100, "X");
        addBurst("2025-01-01", kBurstB, 14'900, 80, 50, "X");
        addWords({
            {kBurstA + 1'000, "alpha", "com.a", "X"},
            {kBurstA + 2'000, "be", "com.b", "X", true},
            {kBurstA + 15'000, "drill", "com.tarnwick.drill", "X"},  // counts for the burst's words only
            {kBurstB, "naïve", "com.a", "X"},                        // 5 characters, 6 bytes
            {kOverviewJan1 + 10 * 3'600'000, "delta", "com.a", "X", false, true},
            {kOverviewJan1 + 11 * 3'600'000, "none", "com.c", std::nullopt},  // the '' source
            {kOverviewJan1 + kOverviewDay + 5, "drill", "com.tarnwick.drill", "X"},  // 2 January: drill only
        });
        // 3 January: a stat row alone.
        addStat("2025-01-03", "X", 4, 4);
    }

    void addStat(const std::string& date, const std::string& source, std::int64_t words, std::int64_t correct) {
        DailyStat stat;
        stat.date = date;
        stat.inputSourceId = source;
        stat.totalWords = words;
        stat.correctWords = correct;
        stat.totalKeystrokes = 50;
        insertRecord(db(), stat);
    }
    std::int64_t addBurst(const std::string& date, std::int64_t start, std::int64_t length, double wpm,
                          std::int64_t chars, const std::string& source) {
        TypingBurst burst{std::nullopt, date, start, start + length, chars, wpm, source};
        insertRecord(db(), burst);
        return *burst.id;
    }
    std::int64_t addWords(const std::vector<OverviewWord>& words) {
        std::int64_t last = 0;
        for (const auto& w : words) {
            WordEvent event;
            event.timestamp = w.ts;
            event.firstAttempt = event.finalWord = w.word;
            event.appBundleId = std::string(w.bundle);
            event.inputSourceId = w.source;
            event.wasCorrected = w.corrected;
            event.wasMisspelled = w.misspelled;
            last = *word_event_insert_queries::insertWordEvent(event, db()).id;
        }
        return last;
    }
    Connection& db() { return database_.db(); }

    test::RecordDatabase database_;
    std::int64_t burstA_ = 0;
};

TEST_F(OverviewSourceReadsTest, ExcludedAppsChecksumIsOrderIndependent) {
    EXPECT_EQ(overview_source_queries::fetchExcludedAppsChecksum(db()), "cbf29ce484222325");
    EXPECT_EQ(OverviewProjectionSnapshotCodec::checksum("a"), "af63dc4c8601ec8c");
    for (const char* bundle : {"com.b", "com.a"}) {
        ExcludedApp excluded{bundle, std::nullopt, std::nullopt};
        insertRecord(db(), excluded);
    }
    EXPECT_EQ(overview_source_queries::fetchExcludedAppsChecksum(db()),
              OverviewProjectionSnapshotCodec::checksum("com.a\ncom.b"));
}

TEST_F(OverviewSourceReadsTest, WatermarksAndDaysFollowTheSourceRules) {
    const auto marks = overview_source_queries::fetchOverviewSourceWatermarks(db(), "X");
    EXPECT_EQ(marks.lastWordEventId, 7);  // drill words count
    EXPECT_EQ(marks.lastTypingBurstId, 2);
    EXPECT_EQ(marks.lastDailyStatDate, "2025-01-03");
    EXPECT_EQ(marks.excludedAppsChecksum, "cbf29ce484222325");
    const auto none = overview_source_queries::fetchOverviewSourceWatermarks(db(), "Z");
    EXPECT_EQ(none, (overview_source_queries::OverviewSourceWatermarks{0, 0, std::nullopt, "cbf29ce484222325"}));
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceWatermarks(db(), "").lastWordEventId, 6);  // NULL source
    // A source whose last word lies behind thousands of another's.
    db().execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)\n"
                 "INSERT INTO word_events (timestamp, first_attempt, final_word, input_source_id, event_source, app_bundle_id)\n"
                 "SELECT 1735776000000 + i, 'w', 'w', 'Y', 'drill', 'com.tarnwick.drill' FROM n");
    const auto lastY = db().fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0);
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceWatermarks(db(), "Y").lastWordEventId, lastY);
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceWatermarks(db(), "X"), marks);
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceWatermarks(db(), "").lastWordEventId, 6);
    db().execute("DELETE FROM word_events WHERE input_source_id = 'Y'");

    using Days = std::vector<std::string>;
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceDays(db(), "X"), (Days{"2025-01-01", "2025-01-03"}));
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceDays(db(), ""), (Days{"2025-01-01"}));
    // Burst days only: each once, another source's between them left out.
    db().execute("INSERT INTO typing_bursts (date, start_ts, end_ts, char_count, wpm, input_source_id) VALUES\n"
                 "('2025-01-07', 1736208000000, 1736208060000, 50, 40, 'X'),\n"
                 "('2025-01-05', 1736035200000, 1736035260000, 50, 40, 'Y'),\n"
                 "('2025-01-07', 1736209000000, 1736209060000, 50, 40, 'X')");
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceDays(db(), "X"),
              (Days{"2025-01-01", "2025-01-03", "2025-01-07"}));
    EXPECT_EQ(overview_source_queries::fetchOverviewSourceDays(db(), "Y"), (Days{"2025-01-05"}));
    db().execute("DELETE FROM typing_bursts WHERE date IN ('2025-01-05', '2025-01-07')");

    OverviewProjectionMetaRecord meta;
    meta.inputSourceId = "X";
    EXPECT_EQ(overview_source_queries::fetchChangedOverviewDays(db(), "X", meta), (Days{"2025-01-01", "2025-01-03"}));

    meta.lastWordEventId = 7;
    meta.lastTypingBurstId = burstA_;
    meta.lastDailyStatDate = "2025-01-01";
    addWords({{kOverviewJan1 + 4 * kOverviewDay, "new", "com.a", "X"}});
    EXPECT_EQ(overview_source_queries::fetchChangedOverviewDays(db(), "X", meta),
              (Days{"2025-01-01", "2025-01-03", "2025-01-05"}));
    meta.lastTypingBurstId = 0;  // no burst part
    meta.lastDailyStatDate.reset();
    EXPECT_EQ(overview_source_queries::fetchChangedOverviewDays(db(), "X", meta), (Days{"2025-01-05"}));
}

TEST_F(OverviewSourceReadsTest, DayRowCombinesStatsBurstsAndCorrectionCost) {
    struct CostCall {
        std::int64_t start;
        std::optional<std::int64_t> end;
        std::int64_t minimum;
        std::optional<std::string> source;
        bool passive;
    };
    std::vector<CostCall> calls;
    overview_source_queries::setCorrectionCostProvider(
        [&](Connection&, std::int64_t start, std::optional<std::int64_t> end, std::int64_t minimum,
            const std::optional<std::string>& source,
            bool passive) -> std::optional<overview_source_queries::CorrectionCost> {
            calls.push_back({start, end, minimum, source, passive});
            return overview_source_queries::CorrectionCost{1500.7, 2, 1000.0};
        });
    const auto row = overview_source_queries::computeOverviewDayRow(db(), "X", "2025-01-01");
    overview_source_queries::setCorrectionCostProvider(nullptr);

    ASSERT_TRUE(row);
    OverviewProjectionDayRow expected;
    expected.inputSourceId = "X";
    expected.date = "2025-01-01";
    expected.totalWords = 10;
    expected.correctWords = 8;
    expected.totalKeystrokes = 50;
    expected.weightedWpmNumerator = 60 * 100 + 80 * 50;
    expected.weightedWpmDenominator = 150;
    expected.peakBurstWpm = 12;  // 3 words in 15 s; burst B is too short
    expected.burstCount = 2;
    expected.correctionDeltaMs = 1500;
    expected.cleanTypingMs = 0;  // typing minus delta is negative
    expected.correctedWordCount = 2;
    EXPECT_EQ(*row, expected);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].start, kOverviewJan1);
    EXPECT_EQ(calls[0].end, kOverviewJan1 + kOverviewDay);
    EXPECT_EQ(calls[0].minimum, 10);
    EXPECT_EQ(calls[0].source, "X");
    EXPECT_TRUE(calls[0].passive);
}

TEST_F(OverviewSourceReadsTest, DayRowExistenceAndThePeakCap) {
    // Stat alone: counters, no speed. Drill words alone: no row. Nothing: no row.
    const auto statOnly = overview_source_queries::computeOverviewDayRow(db(), "X", "2025-01-03");
    ASSERT_TRUE(statOnly);
    EXPECT_EQ(statOnly->totalWords, 4);
    EXPECT_EQ(statOnly->burstCount, 0);
    EXPECT_EQ(statOnly->weightedWpmDenominator, 0);
    EXPECT_FALSE(overview_source_queries::computeOverviewDayRow(db(), "X", "2025-01-02"));
    EXPECT_FALSE(overview_source_queries::computeOverviewDayRow(db(), "X", "2025-02-01"));
    EXPECT_FALSE(overview_source_queries::computeOverviewDayRow(db(), "X", "not-a-day"));

    // A passive word of the NULL source makes a row of zero counters for ''.
    const auto empty = overview_source_queries::computeOverviewDayRow(db(), "", "2025-01-01");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->totalWords, 0);
    EXPECT_EQ(empty->burstCount, 0);

    // 100 words in a 15 s burst: 400 per minute, capped at 250.
    const std::int64_t start = kOverviewJan1 + 5 * kOverviewDay;
    addBurst("2025-01-06", start, 15'000, 70, 10, "X");
    std::vector<OverviewWord> words;
    for (int i = 0; i < 100; ++i) words.push_back({start + i * 100, "w", "com.a", "X"});
    addWords(words);
    const auto capped = overview_source_queries::computeOverviewDayRow(db(), "X", "2025-01-06");
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->peakBurstWpm, 250.0);
    EXPECT_EQ(capped->totalWords, 0);  // no stat row
}

TEST_F(OverviewSourceReadsTest, AppRowsShareBurstSpeedByCharacters) {
    using Row = OverviewProjectionAppDayRow;
    const auto rows = overview_source_queries::computeOverviewAppDayRows(db(), "X", "2025-01-01", {});
    // com.a: alpha (5) in A at 60, naïve (5) in B at 80, delta outside; com.b: be (2) in A.
    EXPECT_EQ(rows, (std::vector<Row>{{"X", "2025-01-01", "com.a", 3, 2, 60 * 5 + 80 * 5, 10},
                                      {"X", "2025-01-01", "com.b", 1, 0, 60 * 2, 2}}));

    const auto excluded =
        overview_source_queries::computeOverviewAppDayRows(db(), "X", "2025-01-01", {"com.b", "com.q"});
    EXPECT_EQ(excluded, (std::vector<Row>{{"X", "2025-01-01", "com.a", 3, 2, 60 * 5 + 80 * 5, 10}}));

    // The NULL-source word belongs to ''; an application without bursts gets zero sums.
    EXPECT_EQ(overview_source_queries::computeOverviewAppDayRows(db(), "", "2025-01-01", {}),
              (std::vector<Row>{{"", "2025-01-01", "com.c", 1, 1, 0, 0}}));
    EXPECT_TRUE(overview_source_queries::computeOverviewAppDayRows(db(), "X", "2025-01-02", {}).empty());
}

TEST_F(OverviewSourceReadsTest, DayRowsOfClockChangeDaysRunToTheNextLocalMidnight) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> windows;
    overview_source_queries::setCorrectionCostProvider(
        [&](Connection&, std::int64_t start, std::optional<std::int64_t> end, std::int64_t,
            const std::optional<std::string>&, bool) -> std::optional<overview_source_queries::CorrectionCost> {
            windows.emplace_back(start, end);
            return std::nullopt;
        });
    for (const char* day : {"2025-03-30", "2025-10-26"}) overview_source_queries::computeOverviewDayRow(db(), "X", day);
    overview_source_queries::setCorrectionCostProvider(nullptr);
    test::pinLocalTimeZoneToUtc();

    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].first, 1'743'289'200'000);  // 2025-03-29T23:00Z
    EXPECT_EQ(windows[0].second, windows[0].first + 23 * 3'600'000);
    EXPECT_EQ(windows[1].second, windows[1].first + 25 * 3'600'000);
}

}  // namespace
}  // namespace tarnwick
