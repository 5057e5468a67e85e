#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "overview/LanguageAccuracyRow.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/FeatureQueryFixture.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kAccuracyDayMs = 1'781'000'000'000;  // mid-2026

// `count` passive words in `language` (none: NULL), the first `misses` of them corrected.
void storeLanguageWords(Connection& db, std::optional<std::string> language, int count, int misses = 0,
                        std::int64_t timestamp = kAccuracyDayMs, std::string bundle = "com.example.editor") {
    for (int i = 0; i < count; ++i) {
        WordEvent stored = test::storeWord(db, {"word", timestamp, bundle, std::string("us"), i < misses});
        db.prepare("UPDATE word_events SET matched_language = ? WHERE id = ?").bind(1, language).bind(2, *stored.id).run();
    }
}

std::string nameOf(const char* code) { return LanguageCode::make(code)->displayName(); }

std::vector<std::string> linesOf(const std::vector<LanguageAccuracyRow>& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows) lines.push_back(row.tooltipLine());
    std::sort(lines.begin(), lines.end());
    return lines;
}

class LanguageAccuracyRowTest : public ::testing::Test {
protected:
    test::FeatureQueryManager db_;
};

}  // namespace

TEST_F(LanguageAccuracyRowTest, GroupsPassiveWordsByLanguageWithTheirLines) {
    db_.write([](Connection& db) {
        storeLanguageWords(db, "en", 10, 1);       // 90.0%
        storeLanguageWords(db, "de", 9);           // too few for a share
        storeLanguageWords(db, std::nullopt, 2);   // NULL and empty are one "unknown" group
        storeLanguageWords(db, std::string(), 1);
        storeLanguageWords(db, "fr", 1);
        storeLanguageWords(db, "fr", 20, 0, kAccuracyDayMs,
                           std::string(query_conventions::kDrillBundleId));  // drill words
        storeLanguageWords(db, "es", 5, 0, 1000);  // before the range
    });
    const auto rows = db_.read([](Connection& db) { return LanguageAccuracyRow::read(db, kAccuracyDayMs - 1000); });
    std::vector<std::string> expected{
        nameOf("de") + ": too few words",
        nameOf("en") + ": 90.0% (10 words)",
        nameOf("fr") + ": too few words",
        "Unknown: 100.0% (3 words)",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(linesOf(rows), expected);
    for (const auto& row : rows) {
        if (row.code == "en") {
            EXPECT_EQ(row, (LanguageAccuracyRow{"en", nameOf("en"), 10, 90.0}));
        }
    }
    // All time counts every stored word.
    const auto all = db_.read([](Connection& db) { return LanguageAccuracyRow::read(db, 0); });
    EXPECT_EQ(all.size(), 5u);
}

// The rows hold the words the headline grades, on its keyboard layout: their
// words and misses add up to the headline's, the misspelled words (no language)
// in an Unknown row that shows its share too.
TEST_F(LanguageAccuracyRowTest, RowsAddUpToTheHeadline) {
    db_.write([](Connection& db) {
        storeLanguageWords(db, "en", 60);
        storeLanguageWords(db, "de", 18);
        for (int i = 0; i < 5; ++i) test::storeWord(db, {"привет", kAccuracyDayMs, std::string("com.example.editor"),
                                                         std::string("us"), false, true});
        // Not graded: another layout's words, a word in no list that is not misspelled, code.
        for (int i = 0; i < 4; ++i) {
            test::storeWord(db, {"mot", kAccuracyDayMs, std::string("com.example.editor"), std::string("fr"), true});
        }
        WordEvent token = test::storeWord(db, {"xq", kAccuracyDayMs});
        db.prepare("UPDATE word_events SET is_real_word = 0 WHERE id = ?").bind(1, *token.id).run();
        WordEvent code = test::storeWord(db, {"fn", kAccuracyDayMs, std::string("com.example.editor"),
                                              std::string("us"), true});
        db.prepare("UPDATE word_events SET typing_domain = 'code' WHERE id = ?").bind(1, *code.id).run();
    });
    db_.read([](Connection& db) {
        const auto rows = LanguageAccuracyRow::read(db, kAccuracyDayMs - 1000, std::string("us"));
        const auto headline =
            word_accuracy_queries::fetchGradableWordCounts(db, std::string("us"), kAccuracyDayMs - 1000, std::nullopt);
        std::int64_t words = 0;
        double correct = 0;
        for (const auto& row : rows) {
            EXPECT_TRUE(row.accuracyPercent) << row.tooltipLine();
            words += row.wordCount;
            correct += row.accuracyPercent.value_or(0) / 100 * static_cast<double>(row.wordCount);
        }
        EXPECT_EQ(words, headline.gradableWords);
        EXPECT_EQ(words, 83);
        EXPECT_NEAR(correct, static_cast<double>(headline.gradableWords - headline.firstPassMisses), 1e-9);
        EXPECT_EQ(linesOf(rows), (std::vector<std::string>{nameOf("en") + ": 100.0% (60 words)",
                                                           nameOf("de") + ": 100.0% (18 words)",
                                                           "Unknown: 0.0% (5 words)"}));
        return 0;
    });
}

TEST_F(LanguageAccuracyRowTest, FetchDeliversOnTheMainThreadAndEmptyWhenTheReadFails) {
    db_.write([](Connection& db) { storeLanguageWords(db, "en", 12, 3, 0); });
    ManualMainThreadExecutor mainThread;
    std::optional<std::vector<LanguageAccuracyRow>> delivered;
    LanguageAccuracyRow::fetch(db_.manager, mainThread, OverviewTimeRange::allTime, std::nullopt,
                               [&](std::vector<LanguageAccuracyRow> rows) { delivered = std::move(rows); });
    ASSERT_TRUE(mainThread.drainUntil([&] { return delivered.has_value(); }));
    ASSERT_EQ(delivered->size(), 1u);
    EXPECT_EQ(delivered->front().tooltipLine(), nameOf("en") + ": 75.0% (12 words)");

    db_.manager->shutdown();
    delivered.reset();
    LanguageAccuracyRow::fetch(db_.manager, mainThread, OverviewTimeRange::allTime, std::nullopt,
                               [&](std::vector<LanguageAccuracyRow> rows) { delivered = std::move(rows); });
    ASSERT_TRUE(mainThread.drainUntil([&] { return delivered.has_value(); }));
    EXPECT_TRUE(delivered->empty());
    EXPECT_EQ(languageAccuracyAccessibilityLabel(*delivered), "No words tracked yet");
}

TEST(LanguageAccuracyRowText, CountsUnitsAndAccessibilityLabel) {
    EXPECT_EQ(languageWordCountText(12345), "12,345 words");
    EXPECT_EQ(languageWordCountText(1), "1 word");
    EXPECT_EQ((LanguageAccuracyRow{"unknown", "Unknown", 1, std::nullopt}).tooltipLine(), "Unknown: 1 word");
    EXPECT_EQ((LanguageAccuracyRow{"unknown", "Unknown", 1, 0.0}).tooltipLine(), "Unknown: 0.0% (1 word)");
    EXPECT_EQ((LanguageAccuracyRow{"en", "English", 1204, 97.34}).tooltipLine(), "English: 97.3% (1,204 words)");
    const std::vector<LanguageAccuracyRow> rows{{"en", "English", 12, 50.0}, {"de", "German", 3, std::nullopt}};
    EXPECT_EQ(languageAccuracyAccessibilityLabel(rows), "English: 50.0% (12 words), German: too few words");
}

TEST(LanguageAccuracyRowText, PillLabelsShortenBeyondThreeLanguages) {
    const std::vector<std::string> five{"English", "German", "French", "Spanish", "Dutch"};
    EXPECT_TRUE(languagePillLabels({"English"}).empty());
    EXPECT_EQ(languagePillLabels({"English", "German"}), (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(languagePillLabels(five), (std::vector<std::string>{"English", "German", "French", "+2"}));
    EXPECT_EQ(languagePillAccessibilityLabel(five), "Active languages: English, German, French, Spanish, Dutch");
}

TEST(LanguageAccuracyRowRange, StartsAtTheFirstDayOfTheRange) {
    using namespace std::chrono;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("America/New_York"));
    // Wednesday 2026-12-16, 15:30 in New York.
    const auto now = system_clock::time_point(sys_days(2026y / December / 16).time_since_epoch() + hours(20) + minutes(30));
    const auto midnightNewYork = [](year_month_day day) {
        return duration_cast<milliseconds>(sys_days(day).time_since_epoch() + hours(5)).count();
    };
    EXPECT_EQ(LanguageAccuracyRow::rangeStartMilliseconds(OverviewTimeRange::today, now, *zone),
              midnightNewYork(2026y / December / 16));
    // The Thursday before.
    EXPECT_EQ(LanguageAccuracyRow::rangeStartMilliseconds(OverviewTimeRange::week, now, *zone),
              midnightNewYork(2026y / December / 10));
    EXPECT_EQ(LanguageAccuracyRow::rangeStartMilliseconds(OverviewTimeRange::month, now, *zone),
              midnightNewYork(2026y / November / 17));
    EXPECT_EQ(LanguageAccuracyRow::rangeStartMilliseconds(OverviewTimeRange::allTime, now, *zone), 0);
}

}  // namespace tarnwick
