#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/queries/WeeklyReportQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/StageTestSupport.hpp"
#include "tests/support/TempHome.hpp"
#include "trends/WeeklyReport.hpp"

namespace tarnwick {
namespace {

using Words = std::vector<WeeklyReportWriter::WeeklyWordRow>;

constexpr std::int64_t kReportHour = 3'600'000;
constexpr std::int64_t kReportDay = 86'400'000;
constexpr std::int64_t kWeek = WeeklyReportWriter::kWeekMs;
constexpr std::int64_t kMonday = 1'740'960'000'000;  // 2025-03-03 00:00 UTC

// --- week arithmetic

TEST(WeeklyReportWeeks, EveryInstantOfAWeekGivesItsMondayAndSunday) {
    struct Case {
        std::int64_t time;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {kMonday, "2025-03-03", "2025-03-09"},
        {kMonday + kWeek - 1, "2025-03-03", "2025-03-09"},                     // Sunday 23:59:59.999
        {kMonday + kWeek, "2025-03-10", "2025-03-16"},
        {1'735'732'800'000, "2024-12-30", "2025-01-05"},                       // Wednesday 2025-01-01 12:00
        {kMonday + 30 * 60'000 - 2 * kReportHour, "2025-02-24", "2025-03-02"},  // Monday 00:30 at UTC+2
        {1'743'292'800'000, "2025-03-24", "2025-03-30"},  // Sunday of the European clock change
        {0, "1969-12-29", "1970-01-04"},
    };
    for (const auto& c : cases) {
        const std::int64_t start = WeeklyReportWriter::weekStartMs(c.time);
        EXPECT_EQ(WeeklyReportWriter::utcDayKey(start), c.start) << c.time;
        EXPECT_EQ(WeeklyReportWriter::utcDayKey(start + kWeek - 1), c.end) << c.time;
    }
}

TEST(WeeklyReportWeeks, StoredWeekTextsParseOnlyAsThreeIntegers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    const Case cases[] = {
        {"2025-03-03", kMonday},
        {"2025--03-03", kMonday},          // empty pieces are dropped
        {"2025-02-31", kMonday},           // a lenient calendar rolls over
        {"2025-03", std::nullopt},
        {"2025-03-03-01", std::nullopt},
        {"2025-03-0x", std::nullopt},
        {"", std::nullopt},
        {"week 10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WeeklyReportScheduler::parseWeekStartDate(c.text), c.ms) << c.text;
}

// --- numbers of the snapshot that need no database

TEST(WeeklyReportNumbers, PercentilesInterpolateBetweenRanks) {
    using W = WeeklyReportWriter;
    EXPECT_EQ(W::percentile({}, 0.5), 0);
    for (double p : {0.25, 0.5, 0.95}) EXPECT_EQ(W::percentile({55}, p), 55);
    const std::vector<double> two{40, 60};
    const std::pair<double, double> expected[] = {{0.25, 45}, {0.5, 50}, {0.75, 55}, {0.9, 58}, {0.95, 59},
                                                  {-1, 40},   {2, 60}};
    for (const auto& [p, value] : expected) EXPECT_NEAR(W::percentile(two, p), value, 1e-9) << p;
}

Words repeatedWord(const std::string& word, int occurrences, int errors) {
    Words rows;
    for (int i = 0; i < occurrences; ++i) rows.push_back({word, i < errors, false, std::nullopt});
    return rows;
}

TEST(WeeklyReportNumbers, LetterPairsScoreTheirErrorsUnlessRareAndFew) {
    struct Case {
        int occurrences, errors;
        double impact;
    };
    const Case cases[] = {{100, 4, 0}, {200, 5, 5}, {2, 1, 1}, {20, 1, 1}};
    for (const auto& c : cases) {
        const auto top = WeeklyReportWriter::topBigramWeaknesses(repeatedWord("qz", c.occurrences, c.errors));
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].bigram, "qz");
        EXPECT_NEAR(top[0].impactScore, c.impact, 1e-9) << c.occurrences << "/" << c.errors;
        EXPECT_NEAR(top[0].errorPct, 100.0 * c.errors / c.occurrences, 1e-9);
    }
}

TEST(WeeklyReportNumbers, LetterPairsCountPerCharacterAndOrderTiesByText) {
    // "Zzz" lower-cases and gives "zz" twice; "a" gives nothing; "éb" is one
    // pair of two characters whatever their bytes.
    const Words words{{"Zzz", true, false, std::nullopt},
                      {"a", true, false, std::nullopt},
                      {"éb", false, true, std::nullopt},
                      {"cd", true, false, std::nullopt},
                      {"ab", false, false, std::nullopt}};
    const auto top = WeeklyReportWriter::topBigramWeaknesses(words);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].bigram, "zz");
    EXPECT_EQ(top[0].occurrences, 2);
    EXPECT_EQ(top[0].impactScore, 2);
    EXPECT_EQ(top[1].bigram, "cd");  // equal score, rate and count: by text
    EXPECT_EQ(top[2].bigram, "éb");

    Words many;
    for (char c = 'a'; c <= 'h'; ++c) many.push_back({std::string("x") + c, true, false, std::nullopt});
    EXPECT_EQ(WeeklyReportWriter::topBigramWeaknesses(many).size(), 5u);
}

TEST(WeeklyReportNumbers, MotorRateCountsClassifiedRowsWithoutAbandonment) {
    const auto row = [](std::optional<std::string> types) {
        return WeeklyReportWriter::WeeklyWordRow{"w", true, false, std::move(types)};
    };
    EXPECT_EQ(WeeklyReportWriter::motorErrorRatePct({}), 0);
    const Words words{row(R"(["substitution"])"),
                      row(R"(["autocomplete_replacement"])"),   // classified, not motor
                      row(R"(["abandonment","substitution"])"),  // left out
                      row(R"(["nonsense"])"),                    // no known kind
                      row("not json"),
                      row(R"([1])"),
                      row(std::nullopt)};
    EXPECT_NEAR(WeeklyReportWriter::motorErrorRatePct(words), 50, 1e-9);
}

// --- the document

WeeklyReportPayload samplePayload() {
    WeeklyReportPayload p;
    p.inputSourceId = "";
    p.weekStartDate = "2025-03-03";
    p.weekEndDate = "2025-03-09";
    p.generatedAtMs = 1'741'500'000'123;
    p.burstWpm = {45, 50, 55, 58, 59};
    p.totalBursts = 2;
    p.burstsGe50 = 1;
    p.motorErrorRatePct = 12.5;
    p.totalWordsTyped = 9;
    p.top5BigramWeaknesses = {{"th", 4, 25, 1}};
    p.top10ProblemWords = {{"teh", 3, 2, 66.66666666666667}};
    p.drillMinutesTotal = 1.5;
    p.transferTestsThisWeek = {1, 2, 3, 4};
    p.avgWpm = 52.25;
    return p;
}

TEST(WeeklyReportDocument, EncodesCompactSortedAndDecodesBack) {
    auto payload = samplePayload();
    const std::string text = WeeklyReportWriter::encodePayload(payload);
    EXPECT_EQ(text, WeeklyReportWriter::encodePayload(payload));
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find("improvement_since_last_week"), std::string::npos);
    EXPECT_LT(text.find("\"avg_wpm\""), text.find("\"burst_wpm\""));
    EXPECT_NE(text.find("\"top_5_bigram_weaknesses\":[{\"bigram\":\"th\",\"error_pct\":25.0"), std::string::npos);
    EXPECT_NE(text.find("\"input_source_id\":\"\""), std::string::npos);
    EXPECT_EQ(WeeklyReportWriter::decodePayload(text), payload);

    payload.improvementSinceLastWeek = WeeklyReportPayload::ImprovementSinceLastWeek{-1.5, 2};
    payload.top5BigramWeaknesses.clear();
    const std::string withImprovement = WeeklyReportWriter::encodePayload(payload);
    EXPECT_NE(withImprovement.find("\"improvement_since_last_week\":{\"avg_wpm_delta\":-1.5,\"motor_err_pct_delta\":2.0}"),
              std::string::npos);
    EXPECT_NE(withImprovement.find("\"top_5_bigram_weaknesses\":[]"), std::string::npos);
    EXPECT_EQ(WeeklyReportWriter::decodePayload(withImprovement), payload);
}

TEST(WeeklyReportDocument, RefusesNonFiniteNumbersInsteadOfWritingNull) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto payload = samplePayload();
        payload.avgWpm = bad;
        EXPECT_ANY_THROW(WeeklyReportWriter::encodePayload(payload));
        payload = samplePayload();
        payload.top10ProblemWords[0].errPct = bad;
        EXPECT_ANY_THROW(WeeklyReportWriter::encodePayload(payload));
    }
}

TEST(WeeklyReportDocument, DecodesOnlyCompleteDocuments) {
    const auto full = nlohmann::json::parse(WeeklyReportWriter::encodePayload(samplePayload()));
    const auto without = [&](const char* key) {
        auto copy = full;
        copy.erase(key);
        return copy.dump();
    };
    auto nullImprovement = full;
    nullImprovement["improvement_since_last_week"] = nullptr;
    EXPECT_TRUE(WeeklyReportWriter::decodePayload(nullImprovement.dump()));

    auto textCount = full;
    textCount["total_bursts"] = "2";
    auto fractionalCount = full;
    fractionalCount["total_bursts"] = 2.5;
    auto badNested = full;
    badNested["burst_wpm"].erase("p95");
    auto badWord = full;
    badWord["top_10_problem_words"][0].erase("err_pct");
    for (const std::string& text : {without("avg_wpm"), without("schema_version"), textCount.dump(),
                                    fractionalCount.dump(), badNested.dump(), badWord.dump(), std::string("{"),
                                    std::string("[]"), std::string()}) {
        EXPECT_FALSE(WeeklyReportWriter::decodePayload(text)) << text;
    }
}

// --- snapshot, writer and scheduler on a database

class WeeklyReportDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { logMark.emplace(); }

    void addWord(std::int64_t ts, const std::string& word, const std::string& source = "us", bool corrected = false,
                 bool misspelled = false, std::optional<std::string> errorTypes = std::nullopt,
                 std::optional<std::string> app = std::string("com.example.editor")) {
        WordEvent event;
        event.timestamp = ts;
        event.firstAttempt = event.finalWord = word;
        event.wasCorrected = corrected;
        event.wasMisspelled = misspelled;
        event.errorTypes = std::move(errorTypes);
        event.eventSource = "passive";
        event.inputSourceId = source;
        event.attemptId = "w" + std::to_string(++rows_);
        event.appBundleId = std::move(app);
        db.write([&](Connection& c) { word_event_insert_queries::insertWordEvent(event, c); });
    }
    void addBurst(std::int64_t ts, double wpm, std::int64_t chars = 60, const std::string& source = "us") {
        TypingBurst burst;
        burst.date = WeeklyReportWriter::utcDayKey(ts);
        burst.startTs = ts;
        burst.endTs = ts + 20'000;
        burst.charCount = chars;
        burst.wpm = wpm;
        burst.inputSourceId = source;
        db.write([&](Connection& c) { insertRecord(c, burst); });
    }
    void addDrill(std::int64_t ts, std::int64_t durationMs, double accuracy, const std::vector<std::string>& sources) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO drill_sessions (timestamp, drill_type, targets, duration_ms, total_words, "
                  "correct_words, accuracy_pct, wpm, baseline_accuracy, improvement_pct) "
                  "VALUES (?, 'word', '[]', ?, 10, 9, ?, 40, 80, 0)",
                  ts, durationMs, accuracy);
            const std::int64_t id = c.fetchOne<std::int64_t>("SELECT last_insert_rowid()").value();
            for (const auto& source : sources) {
                c.run("INSERT INTO drill_baselines (drill_session_id, pattern, pattern_type, input_source_id, "
                      "baseline_value, baseline_total_count, created_at) VALUES (?, 'th', 'bigram', ?, 1, 1, 0)",
                      id, source);
            }
        });
    }
    void addTransferTest(std::int64_t ts, const char* status) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, status) "
                  "VALUES ('the', 'word', ?, 1000, ?)",
                  ts, status);
        });
    }
    WeeklyReportWriter::Snapshot snapshot(const std::string& source, std::int64_t week = kMonday) {
        return db.read([&](Connection& c) { return WeeklyReportWriter::loadSnapshot(c, source, week, week + kWeek); });
    }
    WeeklyReportWriter writer() {
        return WeeklyReportWriter(*db.manager, [this] { return clockMs; });
    }
    std::vector<WeeklyReport> reports() {
        return db.read([](Connection& c) {
            return fetchRecords<WeeklyReport>(c, "SELECT * FROM weekly_reports ORDER BY input_source_id, "
                                                 "week_start_date");
        });
    }
    int logLines(const std::string& needle) {
        int count = 0;
        for (const auto& line : logMark->linesSince()) count += line.find(needle) != std::string::npos;
        return count;
    }

    test::TempHome home;
    test::StageDatabase db;
    std::optional<test::LogRingMark> logMark;
    std::int64_t clockMs = kMonday + 2 * kWeek;

private:
    int rows_ = 0;
};

TEST_F(WeeklyReportDatabaseTest, SnapshotCountsOnlyTheWeeksPassiveTyping) {
    addBurst(kMonday + kReportHour, 40, 100);
    addBurst(kMonday + 2 * kReportHour, 60, 300);
    addBurst(kMonday + 3 * kReportHour, 50, 0);
    addBurst(kMonday - 1, 99);           // the week before
    addBurst(kMonday + kWeek, 99);       // the week after
    addBurst(kMonday + kReportHour, 99, 60, "de");
    addWord(kMonday + kReportHour, "Teh", "us", true, false, R"(["transposition"])");
    addWord(kMonday + kReportHour + 1, "teh", "us", false, true, R"(["autocomplete_replacement"])");
    addWord(kMonday + kReportHour + 2, "the");
    addWord(kMonday + kReportHour + 3, "drill", "us", true, false, std::nullopt, "com.tarnwick.drill");
    addWord(kMonday + kReportHour + 4, "noapp", "us", true, false, std::nullopt, std::nullopt);
    addWord(kMonday + kReportHour + 5, "blank", "us", true, false, std::nullopt, std::string());

    const auto us = snapshot("us");
    EXPECT_EQ(us.totalBursts, 3);
    EXPECT_NEAR(us.burstP50, 50, 1e-9);
    EXPECT_EQ(us.burstsGe50, 2);  // 50 counts at 50, not at 60
    EXPECT_EQ(us.burstsGe60, 1);
    EXPECT_EQ(us.burstsGe70, 0);
    EXPECT_NEAR(us.avgWpm, (40.0 * 100 + 60 * 300) / 400, 1e-9);
    EXPECT_EQ(us.totalWordsTyped, 3);
    EXPECT_EQ(us.wordsCorrected, 1);
    EXPECT_NEAR(us.motorErrorRatePct, 50, 1e-9);
    ASSERT_EQ(us.topProblemWords.size(), 1u);
    EXPECT_EQ(us.topProblemWords[0], (WeeklyReportPayload::ProblemWord{"teh", 2, 1, 100}));

    const auto all = snapshot("");
    EXPECT_EQ(all.totalBursts, 4);
    EXPECT_NEAR(all.burstP95, 60 * 0.15 + 99 * 0.85, 1e-9);  // 40, 50, 60, 99 at rank 2.85

    const auto empty = snapshot("us", kMonday + 4 * kWeek);
    EXPECT_EQ(empty.totalBursts, 0);
    EXPECT_EQ(empty.burstP25 + empty.burstP95 + empty.avgWpm, 0);
}

TEST_F(WeeklyReportDatabaseTest, SnapshotCountsDrillsByBaselineAndTransferTestsOnlyForAllSources) {
    addDrill(kMonday + kReportHour, 60'000, 90, {"us", "us"});
    addDrill(kMonday + 2 * kReportHour, 30'000, 70, {"de"});
    addDrill(kMonday + 3 * kReportHour, 30'000, 50, {});
    addTransferTest(kMonday + kReportHour, "resolved_pass");
    addTransferTest(kMonday + kReportHour, "expired");
    addTransferTest(kMonday - kReportHour, "scheduled");

    const auto us = snapshot("us");
    EXPECT_EQ(us.drillSessionsCount, 1);
    EXPECT_NEAR(us.drillMinutesTotal, 1, 1e-9);
    EXPECT_NEAR(us.drillAvgAccuracy, 90, 1e-9);
    EXPECT_EQ(us.transferTestsThisWeek, (WeeklyReportPayload::TransferTestCounts{}));

    const auto all = snapshot("");
    EXPECT_EQ(all.drillSessionsCount, 3);
    EXPECT_NEAR(all.drillMinutesTotal, 2, 1e-9);
    EXPECT_NEAR(all.drillAvgAccuracy, 70, 1e-9);
    EXPECT_EQ(all.transferTestsThisWeek, (WeeklyReportPayload::TransferTestCounts{1, 0, 1, 0}));
}

// The week's words are read in one pass; its problem words rank as the
// words' GROUP BY ranks them: by share of errors, then count, then word in
// byte order, ten places.
TEST_F(WeeklyReportDatabaseTest, TheWeeksProblemWordsRankAsTheirGroupByDoes) {
    struct Typed {
        const char* word;
        int plain, corrected, misspelled;
    };
    const Typed typed[] = {
        {"Teh", 1, 1, 0},          {"teh", 0, 0, 1}, {"TEH", 2, 0, 0},  // one word lower-cased: 2 of 5
        {"adn", 1, 1, 0},          {"bna", 1, 0, 1}, {"cab", 3, 3, 0},  // half: 1 of 2, 3 of 6
        {"\xc3\x84rger", 1, 1, 0}, {"\xc3\xa4rger", 1, 1, 0},          // SQL's LOWER keeps non-ASCII letters
        {"zed", 0, 1, 0},          {"yak", 0, 2, 0}, {"wry", 0, 0, 3},  // all errors
        {"nul", 0, 1, 0},          {"fine", 5, 0, 0}, {"kin", 9, 1, 0}, {"lob", 4, 1, 0}, {"mop", 2, 1, 0},
    };
    std::int64_t at = kMonday + kReportHour;
    for (const auto& t : typed) {
        for (int i = 0; i < t.plain; ++i) addWord(at++, t.word);
        for (int i = 0; i < t.corrected; ++i) addWord(at++, t.word, "us", true);
        for (int i = 0; i < t.misspelled; ++i) addWord(at++, t.word, "us", false, true);
    }
    addWord(at++, "de", "de", true);  // another source

    for (const std::string source : {"us", ""}) {
        SCOPED_TRACE(source);
        const std::string window =
            "timestamp >= ?1 AND timestamp < ?2" + std::string(source.empty() ? "" : " AND input_source_id = ?3");
        const auto expected = db.read([&](Connection& c) {
            auto statement = c.prepare(
                "SELECT LOWER(final_word) AS word, COUNT(*), SUM(CASE WHEN was_corrected = 1 THEN 1 ELSE 0 END),\n"
                "  SUM(CASE WHEN was_corrected = 1 OR COALESCE(was_misspelled, 0) = 1 THEN 1 ELSE 0 END) AS errors\n"
                "FROM word_events WHERE " + window + " GROUP BY LOWER(final_word) HAVING errors > 0\n"
                "ORDER BY CAST(errors AS REAL) / COUNT(*) DESC, COUNT(*) DESC, word ASC LIMIT 10");
            statement.bindAll(kMonday, kMonday + kWeek);
            if (!source.empty()) statement.bind(3, source);
            std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>> rows;
            while (statement.step())
                rows.emplace_back(statement.columnText(0), statement.columnInt64(1), statement.columnInt64(2),
                                  statement.columnInt64(3));
            return rows;
        });
        ASSERT_EQ(expected.size(), 10u);  // of 13 words with errors, 14 with "de"
        const auto words = db.read([&](Connection& c) {
            return weekly_report_queries::weekWords(c, {source, kMonday, kMonday + kWeek, 0});
        });
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t>> got;
        for (const auto& row : words.problemWords)
            got.emplace_back(row.word, row.occurrences, row.corrections, row.errors);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(words.counts.total, std::ssize(words.rows));
        EXPECT_EQ(words.counts.total, source.empty() ? 50 : 49);
        EXPECT_EQ(words.counts.corrected, source.empty() ? 15 : 14);
    }
}

TEST_F(WeeklyReportDatabaseTest, SnapshotIgnoresRowsBeforeTheDataFloor) {
    constexpr std::int64_t floorMs = WeeklyReportWriter::kDataFloorMs;
    addBurst(floorMs - 1, 40);
    addBurst(floorMs, 60);
    addWord(floorMs - 1, "old");
    const auto s = snapshot("", floorMs - 3 * kReportDay);  // a window across the floor
    EXPECT_EQ(s.totalBursts, 1);
    EXPECT_EQ(s.totalWordsTyped, 0);
}

TEST_F(WeeklyReportDatabaseTest, WriterSkipsIdleWeeksAndRewritesKeepingTheId) {
    addTransferTest(kMonday + kReportHour, "scheduled");
    EXPECT_FALSE(writer().generateReport(kMonday + kReportDay, ""));  // transfer tests alone are no activity
    EXPECT_EQ(logLines("weekly_report_skipped_week_start_input_source"), 1);

    addDrill(kMonday + kReportHour, 60'000, 90, {});
    const auto first = writer().generateReport(kMonday + 3 * kReportDay, "");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->weekStartDate, "2025-03-03");
    EXPECT_EQ(first->generatedAt, clockMs);
    const auto payload = WeeklyReportWriter::decodePayload(first->reportData);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->weekEndDate, "2025-03-09");
    EXPECT_EQ(payload->drillSessionsCount, 1);
    EXPECT_EQ(payload->transferTestsThisWeek.scheduled, 1);

    addBurst(kMonday + kReportHour, 55);
    clockMs += 1000;
    const auto second = writer().generateReport(kMonday, "");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(WeeklyReportWriter::decodePayload(second->reportData)->totalBursts, 1);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(WeeklyReportDatabaseTest, ImprovementComparesWithTheNewestOlderReadableReport) {
    addBurst(kMonday - 3 * kWeek, 40);
    addBurst(kMonday, 50);
    ASSERT_TRUE(writer().generateReport(kMonday - 3 * kWeek, "us"));
    const auto report = writer().generateReport(kMonday, "us");  // two idle weeks between
    ASSERT_TRUE(report);
    const auto payload = WeeklyReportWriter::decodePayload(report->reportData);
    ASSERT_TRUE(payload->improvementSinceLastWeek);
    EXPECT_NEAR(payload->improvementSinceLastWeek->avgWpmDelta, 10, 1e-9);

    // A previous document of another layout gives no comparison.
    db.write([](Connection& c) {
        c.run("UPDATE weekly_reports SET report_data = '{\"schema_version\":0}' WHERE week_start_date < '2025-03-03'");
    });
    const auto again = writer().generateReport(kMonday, "us");
    EXPECT_EQ(again->reportData.find("improvement_since_last_week"), std::string::npos);
}

// The scheduler on one database through successive launches.
TEST_F(WeeklyReportDatabaseTest, SchedulerReportsEachCompletedWeekOnce) {
    const auto launch = [&](std::int64_t nowMs) {
        clockMs = nowMs;
        WeeklyReportScheduler(*db.manager, writer()).start(nowMs);
    };
    const auto weeks = [&](const std::string& source) {
        std::vector<std::string> found;
        for (const auto& r : reports()) {
            if (r.inputSourceId == source) found.push_back(r.weekStartDate);
        }
        return found;
    };
    const auto marker = [&] {
        return db.read([](Connection& c) { return fetchSettingValue(c, WeeklyReportScheduler::kBackfillDoneKey); });
    };
    // Four weeks of history before the week of 2025-03-31; "de" typed only in the first.
    for (int k = 1; k <= 4; ++k) addWord(kMonday + 4 * kWeek - k * kWeek + kReportHour, "the");
    addBurst(kMonday + kReportHour, 60, 60, "de");
    db.write([](Connection& c) { saveSettingValue(c, WeeklyReportScheduler::kBackfillDoneKey, "yes"); });

    const std::int64_t firstLaunch = kMonday + 4 * kWeek + 2 * kReportDay;
    launch(firstLaunch);
    const std::vector<std::string> fourWeeks{"2025-03-03", "2025-03-10", "2025-03-17", "2025-03-24"};
    EXPECT_EQ(weeks(""), fourWeeks);
    EXPECT_EQ(weeks("us"), fourWeeks);
    EXPECT_EQ(weeks("de"), std::vector<std::string>{"2025-03-03"});
    EXPECT_EQ(marker(), "1");

    // A second launch in the same week adds and rewrites nothing.
    const auto before = reports();
    launch(firstLaunch + kReportHour);
    const auto after = reports();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].generatedAt, before[i].generatedAt);

    // Three idle weeks leave no rows; the current week is never reported.
    addWord(kMonday + 7 * kWeek + kReportHour, "current");
    launch(kMonday + 7 * kWeek + 2 * kReportHour);
    EXPECT_EQ(reports().size(), before.size());

    // A week with typing, in a new source as well, is reported for all of them.
    addWord(kMonday + 7 * kWeek + kReportDay, "new", "fr");
    launch(kMonday + 8 * kWeek + kReportHour);
    EXPECT_EQ(weeks("").back(), "2025-04-21");
    EXPECT_EQ(weeks("us").back(), "2025-04-21");
    EXPECT_EQ(weeks("fr"), std::vector<std::string>{"2025-04-21"});
    EXPECT_EQ(weeks("de").size(), 1u);  // out of the lookback: no new reports, old one stays
    EXPECT_EQ(logLines("weekly_report_scheduler_failed"), 0);
}

TEST_F(WeeklyReportDatabaseTest, SchedulerAsksOnlyForTheLastWeekAfterAnUnreadableWeekText) {
    db.write([](Connection& c) {
        saveSettingValue(c, WeeklyReportScheduler::kBackfillDoneKey, "1");
        upsertWeeklyReport(c, WeeklyReport{std::nullopt, "garbled", "", "{}", 1});
    });
    addWord(kMonday - kWeek + kReportHour, "older");
    addWord(kMonday + kReportHour, "last");
    WeeklyReportScheduler(*db.manager, writer()).start(kMonday + kWeek);
    std::vector<std::string> allSources;
    for (const auto& r : reports()) {
        if (r.inputSourceId.empty()) allSources.push_back(r.weekStartDate);
    }
    EXPECT_EQ(allSources, (std::vector<std::string>{"2025-03-03", "garbled"}));
}

TEST_F(WeeklyReportDatabaseTest, SchedulerFailureEndsTheRunWithOneLogLine) {
    addWord(kMonday + kReportHour, "the");
    db.write([](Connection& c) {
        saveSettingValue(c, WeeklyReportScheduler::kBackfillDoneKey, "1");
        c.execute("DROP TABLE transfer_tests");  // the all-sources snapshot then fails
    });
    WeeklyReportScheduler(*db.manager, writer()).start(kMonday + kWeek);
    EXPECT_EQ(logLines("weekly_report_scheduler_failed"), 1);
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace tarnwick
