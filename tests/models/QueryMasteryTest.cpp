#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include "models/queries/DrillCelebrationQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/TransferTargetQueries.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/FeatureQueryTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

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
    const auto now = std::chrono::system_clock::now();  // the reads count their days back from the real clock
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
        for (const auto& row : mastery_queries::fetchRecentLetterTransitionDailies(days, "X", db())) {
            EXPECT_EQ(row.inputSourceId, "X");
            dates.insert(row.date);
        }
        return dates;
    };
    const auto keyDates = [&](std::int64_t days) {
        std::multiset<std::string> dates;
        for (const auto& row : mastery_queries::fetchRecentKeyStatDailies(days, db())) dates.insert(row.date);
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

    mastery_queries::updateKeyMastery({{"t", 17, "X", 0.8, 0.7, 140.0, 5000}, {"q", 12, "X", 0.1, 0.1, 1.0, 5000}},
                                      db());
    mastery_queries::updateBigramMastery({{"t", "h", "X", 0.6, std::nullopt, 0.5, 6000}}, db());
    mastery_queries::updateWordMastery({{"then", 0.9, 0.85, 0.3, 7000}, {"never", 1, 1, 1, 1}}, db());
    mastery_queries::updateWordMastery({}, db());
    mastery_queries::markWordGraduated("then", 8000, db());

    EXPECT_EQ(rows("SELECT key_char, modifier_flags, mastery_score, recent_mastery, ema_flight_ms, "
                   "last_mastery_compute FROM key_stats_v2 ORDER BY modifier_flags"),
              "t|0|0.8|0.7|140.0|5000\nt|1|0.8|0.7|140.0|5000\n");
    EXPECT_EQ(rows("SELECT mastery_score, ema_flight_ms, recent_mastery, last_mastery_compute FROM letter_transitions"),
              "0.6|NULL|0.5|6000\n");
    const auto word = transfer_target_queries::fetchWordMasteryRow("then", db());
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

    EXPECT_EQ(mastery_queries::backfillWordMasteryObservations(0, now, db()), 0);
    EXPECT_EQ(rows("SELECT word, total_observations FROM user_word_mastery ORDER BY word"), before);

    EXPECT_EQ(mastery_queries::backfillWordMasteryObservations(3, now, db()), 2);
    EXPECT_EQ(rows("SELECT word, total_observations FROM user_word_mastery ORDER BY word"), "old|1\nthen|4\n");

    const auto dailies = mastery_queries::fetchWordMasteryDailies("2025-01-10", db());
    ASSERT_EQ(dailies.size(), 1u);
    EXPECT_EQ(dailies[0].date, "2025-01-10");
    EXPECT_EQ(dailies[0].word, "then");
    EXPECT_EQ(dailies[0].totalCount, 2);
}

// The backfill keeps each distinct word's lowered form and the day of each
// quarter hour: what it records is what the words recorded one by one made,
// in a zone a quarter hour off the hour, across its midnight.
TEST_F(QueryMasteryTest, TheBackfillRecordsWhatEachWordRecordedAloneDoes) {
    setenv("TZ", "Asia/Kathmandu", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Kathmandu"));
    constexpr std::int64_t midnight = 1'735'669'800'000;  // 2025-01-01 00:00 at +05:45
    const char* const words[] = {"Then", "then", "ÉTÉ", "été", "x", "Über"};
    for (int i = -40; i < 40; ++i) {
        test::storeWord(db(), test::typedWord(midnight + i * 7 * 60'000 + i % 3, words[(i + 40) % 6]));
    }
    const auto mastery = [&] {
        return rows("SELECT * FROM user_word_mastery ORDER BY word") +
               rows("SELECT * FROM user_word_mastery_daily ORDER BY date, word");
    };
    const auto alone = mastery();
    EXPECT_NE(alone.find("2024-12-31"), std::string::npos);
    EXPECT_NE(alone.find("2025-01-01"), std::string::npos);
    db().execute("DELETE FROM user_word_mastery; DELETE FROM user_word_mastery_daily");
    EXPECT_EQ(mastery_queries::backfillWordMasteryObservations(3, midnight + kMasteryDayMs, db()), 80);
    EXPECT_EQ(mastery(), alone);
    test::pinLocalTimeZoneToUtc();
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A pathology_mastery row, written through its own small test record.
struct GraduationFixtureRow {
    std::string inputSourceId;
    std::string pathologyClass;
    std::int64_t severityFlags = 0;
    std::optional<std::int64_t> graduatedAtMs;
    std::optional<double> errorRateAtGraduationMs;
};
// The same before the table had the rate at graduation.
struct EarlyGraduationFixtureRow {
    std::string inputSourceId;
    std::string pathologyClass;
    std::int64_t severityFlags = 0;
    std::optional<std::int64_t> graduatedAtMs;
};

}  // namespace

template <>
struct RecordTable<GraduationFixtureRow> {
    static constexpr std::string_view name = "pathology_mastery";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 3> primaryKey{"input_source_id", "pathology_class",
                                                                "severity_flags"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(GraduationFixtureRow, inputSourceId), TARNWICK_FIELD(GraduationFixtureRow, pathologyClass),
        TARNWICK_FIELD(GraduationFixtureRow, severityFlags), TARNWICK_FIELD(GraduationFixtureRow, graduatedAtMs),
        TARNWICK_FIELD(GraduationFixtureRow, errorRateAtGraduationMs));
};
template <>
struct RecordTable<EarlyGraduationFixtureRow> {
    static constexpr std::string_view name = "pathology_mastery";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 3> primaryKey{"input_source_id", "pathology_class",
                                                                "severity_flags"};
    static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(EarlyGraduationFixtureRow, inputSourceId),
                                                   TARNWICK_FIELD(EarlyGraduationFixtureRow, pathologyClass),
                                                   TARNWICK_FIELD(EarlyGraduationFixtureRow, severityFlags),
                                                   TARNWICK_FIELD(EarlyGraduationFixtureRow, graduatedAtMs));
};

namespace {

constexpr std::int64_t kGraduationNow = 100 * 86'400'000LL;
std::int64_t daysAgo(std::int64_t days) { return kGraduationNow - days * 86'400'000LL; }

std::vector<std::string> describePatterns(const std::vector<drill_celebration_queries::GraduatedPattern>& patterns) {
    std::vector<std::string> out;
    for (const auto& p : patterns) {
        EXPECT_EQ(p.id, p.glyph);
        out.push_back(p.glyph + ":" + std::string(drill_celebration_queries::rawValue(p.status)));
    }
    return out;
}

TEST(QueryGraduatedPatternsTest, DueWhenOldWithoutSnapshotOrWhenTheErrorRateRose) {
    test::RecordDatabase database;
    Connection& db = database.db();
    const auto graduate = [&](const std::string& glyph, std::optional<std::int64_t> at, std::optional<double> rate,
                              std::string source = "X", std::int64_t severity = 0) {
        GraduationFixtureRow row{std::move(source), glyph, severity, at, rate};
        insertRecord(db, row);
    };
    const auto pairRate = [&](const std::string& from, PathologyClass glyph, double rate) {
        auto pair = test::keyPair(from, "x", "X");
        pair.pathologyClass = glyph;
        pair.errorRate = rate;
        insertRecord(db, pair);
    };
    graduate("sfb", daysAgo(20), 0.0);
    pairRate("a", PathologyClass::sfb, 0.9);                 // within 21 days: holds whatever the rate
    graduate("lsb", daysAgo(30), std::nullopt);               // no snapshot: due
    graduate("scissor", daysAgo(40), 0.10);
    pairRate("b", PathologyClass::scissor, 0.11);
    pairRate("c", PathologyClass::scissor, 0.14);             // the largest rate rose by 0.04: due
    graduate("rollover", daysAgo(25), 0.10);
    pairRate("d", PathologyClass::rollover, 0.12);            // rose by 0.02: holds
    graduate("redirect", daysAgo(50), 0.05);                  // no pair of its class any more: holds
    graduate("sfs", daysAgo(60), std::nullopt, "X", 1);       // a severity class: not listed
    graduate("geminate", daysAgo(60), std::nullopt, "Y");     // another source
    graduate("lsb", std::nullopt, std::nullopt, "X", 2);      // never graduated

    EXPECT_EQ(describePatterns(mastery_queries::fetchGraduatedPathologyPatterns("X", db, kGraduationNow)),
              (std::vector<std::string>{"scissor:due", "lsb:due", "redirect:holding", "rollover:holding",
                                        "sfb:holding"}));
}

TEST(QueryGraduatedPatternsTest, WithoutTheSnapshotColumnEveryOldPatternIsDue) {
    test::MigratedDatabase database;
    database.migrateThrough("v78_drill_sessions_quality");
    for (const auto& [glyph, days] : {std::pair<std::string, std::int64_t>{"sfb", 22}, {"lsb", 10}, {"sfs", 40}}) {
        EarlyGraduationFixtureRow row{"X", glyph, 0, daysAgo(days)};
        insertRecord(database.db(), row);
    }
    EXPECT_EQ(describePatterns(mastery_queries::fetchGraduatedPathologyPatterns("X", database.db(), kGraduationNow)),
              (std::vector<std::string>{"sfs:due", "sfb:due", "lsb:holding"}));
}

}  // namespace
}  // namespace tarnwick
