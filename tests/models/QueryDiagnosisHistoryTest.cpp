#include <gtest/gtest.h>

#include <algorithm>

#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/StageRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "vocabulary/TypingDomain.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kDiagnosisDay = 86'400'000;
constexpr std::int64_t kDiagnosisJan6 = 1'736'121'600'000;  // 2025-01-06 00:00 UTC

struct DiagnosisWord {
    std::int64_t ts;
    const char* word;
    std::optional<std::string> bundle;
    std::optional<std::string> source;
    std::optional<std::string> domain;
    bool corrected = false;
};

class DiagnosisHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    void addWords(const std::vector<DiagnosisWord>& words) {
        for (const auto& w : words) {
            WordEvent event;
            event.timestamp = w.ts;
            event.firstAttempt = event.finalWord = w.word;
            event.appBundleId = w.bundle;
            event.inputSourceId = w.source;
            event.typingDomain = w.domain;
            event.wasCorrected = w.corrected;
            event.durationMs = 300;
            word_event_insert_queries::insertWordEvent(event, db());
        }
    }
    void addKey(const std::string& key, std::int64_t keycode, std::int64_t presses, double sumFlight,
                std::int64_t flights, double confidence = 0.5, const std::string& source = "X") {
        KeyStat stat;
        stat.keyChar = key;
        stat.keycode = keycode;
        stat.inputSourceId = source;
        stat.totalPresses = presses;
        stat.correctPresses = presses;
        stat.confidenceScore = confidence;
        stat.sumFlightMs = sumFlight;
        stat.sumSquaredFlightMs = 0.0;
        stat.flightCount = flights;
        insertRecord(db(), stat);
    }
    void addKeyDay(const std::string& date, const std::string& key, std::int64_t total, std::int64_t correct,
                   const std::string& source = "X") {
        KeyStatDaily day;
        day.date = date;
        day.keycode = 14;
        day.keyChar = key;
        day.inputSourceId = source;
        day.totalPresses = total;
        day.correctPresses = correct;
        insertRecord(db(), day);
    }
    Connection& db() { return database_.db(); }
    test::RecordDatabase database_;
};

TEST_F(DiagnosisHistoryTest, DiagnosisEventsArePassiveWordsWithAnApplication) {
    const std::int64_t t = kDiagnosisJan6;
    addWords({
        {t - 1, "early", "com.a", "X", "prose"},
        {t, "prose", "com.a", "X", "prose"},
        {t + 1, "unknown", "com.a", "X", "unknown"},
        {t + 3, "other", "com.a", "Y", "prose"},
        {t + 4, "drill", "com.tarnwick.drill", "X", "prose"},
        {t + 5, "empty", "", "X", "prose"},
        {t + 6, "nobundle", std::nullopt, "X", "prose"},
    });
    struct Case {
        std::optional<std::string> source;
        std::optional<TypingDomain> domain;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"prose", "unknown", "other"}},
        {"X", std::nullopt, {"prose", "unknown"}},
        {"X", TypingDomain::unknown, {"unknown"}},
        {std::nullopt, TypingDomain::prose, {"prose", "other"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        diagnosis_history_queries::visitDiagnosisWordEvents(db(), t, c.source, c.domain,
                                                            [&](auto&& e) { words.push_back(e.finalWord); });
        EXPECT_EQ(words, c.expected) << c.source.value_or("<all>");
    }
    std::vector<diagnosis_history_queries::DiagnosisWordEvent> first;
    diagnosis_history_queries::visitDiagnosisWordEvents(db(), t, std::string("X"), TypingDomain::prose,
                                                        [&](auto&& e) { first.push_back(std::move(e)); });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].appBundleId, "com.a");
    EXPECT_EQ(first[0].durationMs, 300);
    EXPECT_EQ(first[0].typingDomain, "prose");

    EXPECT_EQ(diagnosis_history_queries::countPassiveWordEvents(db(), "X"), 5);  // drill excluded
    const auto counts = diagnosis_history_queries::fetchRecordCounts(db());
    EXPECT_EQ(counts.size(), 10u);
    EXPECT_EQ(counts.at("WordEvent"), 7);
    EXPECT_EQ(counts.at("TypingBurst"), 0);
}

TEST_F(DiagnosisHistoryTest, KeyStatReads) {
    addKey("a", 0, 30, 300, 3);
    addKey("b", 11, 20, 400, 2);
    addKey("B", 11, 20, 900, 3);    // upper case
    addKey("1", 18, 20, 900, 3);    // digit
    addKey("ab", 40, 20, 900, 3);   // more than one character
    addKey("c", 8, 20, 900, 1);     // too few flights
    addKey("d", -1, 20, 100, 5);    // no key code
    addKey("e", 14, 20, 100, 5, 0.5, "unknown");
    using Avg = diagnosis_history_queries::KeyFlightAverage;
    EXPECT_EQ(diagnosis_history_queries::fetchKeyFlightAverages(db(), "X", 2, 10),
              (std::vector<Avg>{{"b", 200, 20}, {"a", 100, 30}, {"d", 20, 20}}));
    EXPECT_EQ(diagnosis_history_queries::fetchKeyFlightAverages(db(), "X", 2, 1), (std::vector<Avg>{{"b", 200, 20}}));

    EXPECT_EQ(diagnosis_history_queries::fetchKeyStats(db(), std::string("X")).size(), 7u);
    EXPECT_EQ(diagnosis_history_queries::fetchKeyStats(db(), std::nullopt).size(), 8u);
    EXPECT_EQ(diagnosis_history_queries::fetchKeyStatsByKeycode(db(), "X").size(), 6u);  // "d" has no key code
    EXPECT_TRUE(diagnosis_history_queries::fetchKeyStatsByKeycode(db(), "unknown").empty());
}

TEST_F(DiagnosisHistoryTest, KeyDailyAccuracySkipsThinDaysNewestFirst) {
    addKeyDay("2025-01-01", "e", 10, 9);
    addKeyDay("2025-01-02", "e", 4, 4);   // fewer than 5 presses
    addKeyDay("2025-01-03", "e", 5, 4);
    addKeyDay("2025-01-03", "e", 5, 5, "Y");
    using Days = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(diagnosis_history_queries::fetchKeyDailyAccuracy(db(), "e", std::string("X"), 10),
              (Days{{"2025-01-03", 80.0}, {"2025-01-01", 90.0}}));
    EXPECT_EQ(diagnosis_history_queries::fetchKeyDailyAccuracy(db(), "e", std::nullopt, 1),
              (Days{{"2025-01-03", 90.0}}));
}

TEST_F(DiagnosisHistoryTest, AccuracyProgressOfKeysAndWords) {
    addKeyDay("2025-01-02", "e", 10, 5);
    addKeyDay("2025-01-01", "e", 10, 8);  // the earliest day
    addKey("e", 14, 40, 0, 0, 0.9);
    addKeyDay("2025-01-01", "q", 10, 8);  // no current row
    const auto keys = diagnosis_history_queries::fetchKeyAccuracyProgress(db(), {"e", "q", "z"});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_DOUBLE_EQ(keys.at("e").first, 80.0);
    EXPECT_DOUBLE_EQ(keys.at("e").current, 90.0);

    std::vector<DiagnosisWord> words;
    for (int i = 0; i < 12; ++i) words.push_back({kDiagnosisJan6 + i, "often", "com.a", "X", "prose", i % 2 == 0 && i < 10});
    for (int i = 0; i < 4; ++i) words.push_back({kDiagnosisJan6 + i, "four", "com.a", "X", "prose", i == 0});
    words.push_back({kDiagnosisJan6, "four", "com.tarnwick.drill", "X", "prose", true});  // drill: not counted
    addWords(words);
    const auto progress =
        diagnosis_history_queries::fetchWordAccuracyProgress(db(), {"often", "four", "Four", "never"});
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_DOUBLE_EQ(progress.at("often").first, 50.0);
    EXPECT_DOUBLE_EQ(progress.at("often").current, (1.0 - 5.0 / 12.0) * 100);
    EXPECT_DOUBLE_EQ(progress.at("four").first, 75.0);
    EXPECT_DOUBLE_EQ(progress.at("four").current, 75.0);
}

// The kept counts give what a pass over the word's rows gives: with another
// source's and source-less rows, a drill row, rows whose correction or word
// changed or that were deleted, and again once the counts were filled anew
// from the stored words.
TEST_F(DiagnosisHistoryTest, WordAccuracyProgressFromTheCountsMatchesTheRows) {
    std::vector<DiagnosisWord> words;
    for (int i = 0; i < 14; ++i) words.push_back({kDiagnosisJan6 + i, "often", "com.a", "X", "prose", i % 3 == 0});
    for (int i = 0; i < 3; ++i) words.push_back({kDiagnosisJan6 + 20 + i, "often", "com.b", "Y", "prose", i == 0});
    words.push_back({kDiagnosisJan6 + 30, "often", "com.a", std::nullopt, "prose", true});
    words.push_back({kDiagnosisJan6 + 31, "often", std::nullopt, std::nullopt, "prose", false});
    words.push_back({kDiagnosisJan6 + 32, "often", "com.tarnwick.drill", "X", "prose", true});
    for (int i = 0; i < 5; ++i) words.push_back({kDiagnosisJan6 + 40 + i, "rare", "com.a", "X", "prose", i < 2});
    addWords(words);
    db().run("UPDATE word_events SET was_corrected = 1 WHERE final_word = 'often' AND input_source_id = 'Y' "
             "AND was_corrected = 0");
    db().run("UPDATE word_events SET final_word = 'rare' WHERE final_word = 'often' AND timestamp = ?",
             kDiagnosisJan6 + 3);  // a corrected one moves to the other word
    db().run("DELETE FROM word_events WHERE final_word = 'rare' AND timestamp = ?", kDiagnosisJan6 + 40);
    db().run("UPDATE word_events SET app_bundle_id = 'com.tarnwick.drill' WHERE final_word = 'rare' AND timestamp = ?",
             kDiagnosisJan6 + 41);  // no longer passive

    const std::vector<std::string> asked{"often", "rare", "never"};
    const auto fromRows = [&] {
        const auto ready = fetchSettingValue(db(), word_corrected_counts::kReadyKey);
        db().run("DELETE FROM settings WHERE key = ?", std::string(word_corrected_counts::kReadyKey));
        auto rows = diagnosis_history_queries::fetchWordAccuracyProgress(db(), asked);
        if (ready) saveSettingValue(db(), word_corrected_counts::kReadyKey, *ready);
        return rows;
    };
    const auto expected = fromRows();
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_DOUBLE_EQ(expected.at("often").current, (1.0 - 8.0 / 18.0) * 100);  // 4 + 3 + 1 of 13 + 3 + 2
    EXPECT_DOUBLE_EQ(expected.at("rare").current, (1.0 - 1.0 / 4.0) * 100);
    ASSERT_TRUE(word_corrected_counts::ready(db()));
    EXPECT_EQ(diagnosis_history_queries::fetchWordAccuracyProgress(db(), asked), expected);

    db().run("DELETE FROM word_corrected_counts");
    db().run("UPDATE word_corrected_count_fill SET filled_through_id = 0, fill_ceiling_id = (SELECT MAX(id) FROM "
             "word_events)");
    db().run("DELETE FROM settings WHERE key = ?", std::string(word_corrected_counts::kReadyKey));
    addWords({{kDiagnosisJan6 + 50, "rare", "com.a", "X", "prose", true}});  // after the fill's ceiling
    const auto withNewWord = fromRows();
    int batches = 0;
    while (!word_corrected_counts::fillBatch(db(), 0)) ++batches;  // one id a batch
    EXPECT_GT(batches, 10);
    EXPECT_EQ(diagnosis_history_queries::fetchWordAccuracyProgress(db(), asked), withNewWord);
    EXPECT_DOUBLE_EQ(withNewWord.at("rare").current, (1.0 - 2.0 / 5.0) * 100);
}

TEST_F(DiagnosisHistoryTest, WeekSpansNeedTwoQualifyingDays) {
    // Words: three yesterday (one corrected), three today; drill rows count too.
    const std::int64_t today = kDiagnosisJan6 + 2 * kDiagnosisDay;
    addWords({
        {today - kDiagnosisDay, "word", "com.a", "X", "prose", true},
        {today - kDiagnosisDay + 1, "word", "com.a", "X", "prose"},
        {today - kDiagnosisDay + 2, "word", "com.tarnwick.drill", "X", "prose"},
        {today, "word", "com.a", "X", "prose"},
        {today + 1, "word", "com.a", "X", "prose"},
        {today + 2, "word", "com.a", "X", "prose"},
        {today - 3 * kDiagnosisDay, "word", "com.a", "X", "prose", true},  // before the week
    });
    const auto span = diagnosis_history_queries::fetchWordWeekAccuracySpan(db(), "word", "X", kDiagnosisJan6);
    ASSERT_TRUE(span);
    EXPECT_DOUBLE_EQ(span->first, 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(span->latest, 100.0);
    EXPECT_FALSE(diagnosis_history_queries::fetchWordWeekAccuracySpan(db(), "word", "X", today));  // one day only

    addKeyDay("2025-01-06", "e", 10, 7);
    addKeyDay("2025-01-07", "e", 3, 3);  // too few presses
    EXPECT_FALSE(diagnosis_history_queries::fetchKeyWeekAccuracySpan(db(), "e", "X", "2025-01-06"));
    addKeyDay("2025-01-08", "e", 10, 9);
    addKeyDay("2025-01-05", "e", 10, 1);  // before the week
    const auto keySpan = diagnosis_history_queries::fetchKeyWeekAccuracySpan(db(), "e", "X", "2025-01-06");
    ASSERT_TRUE(keySpan);
    EXPECT_DOUBLE_EQ(keySpan->first, 70.0);
    EXPECT_DOUBLE_EQ(keySpan->latest, 90.0);
}

TEST_F(DiagnosisHistoryTest, RecordUpdatesNeedAnExistingRow) {
    DailyStat stat;
    stat.date = "2025-01-01";
    stat.inputSourceId = "X";
    stat.totalWords = 3;
    EXPECT_THROW(diagnosis_history_queries::updateDailyStat(db(), stat), RecordNotFoundError);
    insertRecord(db(), stat);
    stat.totalWords = 9;
    stat.misspelledWords = 2;
    diagnosis_history_queries::updateDailyStat(db(), stat,
                                               diagnosis_history_queries::UpdateConflictResolution::replace);
    EXPECT_EQ(database_.row("SELECT total_words, misspelled_words FROM daily_stats"), "9|2");

    LearnedWord word{"teh", "2025-01-01", "2025-01-02", 3, 2, std::nullopt, false, std::nullopt};
    EXPECT_THROW(diagnosis_history_queries::updateLearnedWord(db(), word), RecordNotFoundError);
    insertRecord(db(), word);
    word.learnedAt = 77;
    diagnosis_history_queries::updateLearnedWord(db(), word);
    EXPECT_EQ(diagnosis_history_queries::fetchLearnedWord(db(), "teh")->learnedAt, 77);
    EXPECT_FALSE(diagnosis_history_queries::fetchLearnedWord(db(), "the"));

    writeClassifierVersionState(db(), {1, 4, 99});
    EXPECT_EQ(diagnosis_history_queries::fetchClassifierVersionState(db(), 1)->lastMigratedVersion, 4);
    EXPECT_FALSE(diagnosis_history_queries::fetchClassifierVersionState(db(), 2));
}

class DiagnosisManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        auto deps = fixture_.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
    }
    void TearDown() override { manager_->shutdown(); }
    test::ManagerFixture fixture_;
    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(DiagnosisManagerTest, AsyncReadsRunOnTheManager) {
    const auto now = std::chrono::system_clock::now();  // the reads' windows end at the real clock
    const std::int64_t nowMs = query_conventions::millisecondsSince1970(now);
    manager_->requireWriter()->write([&](Connection& db) {
        for (std::int64_t ts : {nowMs - 2 * kDiagnosisDay, nowMs + 60'000}) {
            WordEvent event;
            event.timestamp = ts;
            event.firstAttempt = event.finalWord = "word";
            event.appBundleId = std::string("com.a");
            event.inputSourceId = std::string("X");
            word_event_insert_queries::insertWordEvent(event, db);
        }
        DailyStat stat;
        stat.date = formatDayKey(now);
        stat.inputSourceId = "X";
        insertRecord(db, stat);
    });
    const auto countWords = [&](std::int64_t days, const std::optional<std::string>& source) {
        std::size_t words = 0;
        manager_->requireReader()->read([&](Connection& db) {
            diagnosis_history_queries::visitDiagnosisWordEvents(db, nowMs - days * kDiagnosisDay, source, std::nullopt,
                                                                [&](auto&&) { ++words; });
        });
        return words;
    };
    EXPECT_EQ(countWords(0, std::string("X")), 1u);  // from now on
    EXPECT_EQ(countWords(3, std::nullopt), 2u);
    EXPECT_EQ(diagnosis_history_queries::fetchDailyStats(*manager_, now, now, std::string("X")).size(), 1u);
    EXPECT_TRUE(diagnosis_history_queries::fetchDailyStats(*manager_, now, now, std::string("Y")).empty());

    for (const char* type : {"speedLadder", "rhythmBuilder", "codeDrill"}) {
        EXPECT_FALSE(diagnosis_history_queries::fetchDailyAccuracyHistory(*manager_, "e", type, "X")) << type;
    }
    EXPECT_FALSE(
        diagnosis_history_queries::fetchDailyAccuracyHistory(*manager_, "word", "wordReplay", "X"));  // one day at most

    const auto weekStart = diagnosis_history_queries::currentWeekStart(now);
    EXPECT_LE(weekStart, now);
    EXPECT_GT(weekStart, now - std::chrono::hours(24 * 7));
}

}  // namespace
}  // namespace tarnwick
