#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kDay1 = 1'735'689'600'000;  // 2025-01-01 00:00 UTC

struct WordRow {
    std::int64_t ts;
    const char* word;
    bool corrected;
    bool misspelled;
    std::int64_t real;
    const char* domain;
    const char* source;
    const char* bundle;
};

class QueryWordAccuracyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        auto deps = fixture_.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
        const std::vector<WordRow> rows = {
            {kDay1, "the", false, false, 1, "prose", "X", "com.example"},          // gradable
            {kDay1 + 1, "teh", true, false, 1, "prose", "X", "com.example"},       // miss
            {kDay1 + 2, "wrod", false, true, 0, "chat", "Y", "com.example"},       // misspelled: gradable miss
            {kDay1 + 3, "fn", false, false, 1, "code", "X", "com.example"},        // code: out
            {kDay1 + 4, "zzz", false, false, 0, "prose", "X", "com.example"},      // not real: out
            {kDay1 + 5, "Tarnwick", false, false, 1, "prose", "X", "com.example"}, // learned: out
            {kDay1 + 6, "the", false, false, 1, "prose", "X", "com.tarnwick.drill"},  // drill: out
            {kDay1 + kDay, "cat", true, false, 1, "prose", "X", "com.example"},    // next day, miss
        };
        manager_->requireWriter()->write([&](Connection& db) {
            for (const auto& row : rows) {
                WordEvent event;
                event.timestamp = row.ts;
                event.finalWord = event.firstAttempt = row.word;
                event.wasCorrected = row.corrected;
                event.wasMisspelled = row.misspelled;
                event.isRealWord = row.real;
                event.typingDomain = std::string(row.domain);
                event.inputSourceId = std::string(row.source);
                event.appBundleId = std::string(row.bundle);
                word_event_insert_queries::insertWordEvent(event, db);
            }
            db.execute("INSERT INTO learned_words (word, first_seen_date, last_seen_date, occurrence_count, "
                       "distinct_days, learned_at, manually_added) VALUES ('tarnwick', '2025-01-01', '2025-01-01', "
                       "1, 1, 5, 1)");
        });
    }
    void TearDown() override { manager_->shutdown(); }

    test::ManagerFixture fixture_;
    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(QueryWordAccuracyTest, CountsGradableWordsAndMissesInTheWindow) {
    using Counts = word_accuracy_queries::GradableWordCounts;
    using namespace std::chrono;
    const auto at = [](std::int64_t ms) { return system_clock::time_point(milliseconds(ms)); };
    struct Case {
        std::optional<std::string> source;
        std::optional<system_clock::time_point> start, end;
        Counts expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, {4, 3}},
        {"X", std::nullopt, std::nullopt, {3, 2}},
        {std::nullopt, at(kDay1 + kDay), std::nullopt, {1, 1}},
        {std::nullopt, std::nullopt, at(kDay1 + kDay), {3, 2}},  // end exclusive
        {"Z", std::nullopt, std::nullopt, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(word_accuracy_queries::fetchGradableWordCounts(*manager_, c.source, c.start, c.end), c.expected);
    }
}

TEST_F(QueryWordAccuracyTest, DailyAccuracyFromTheFirstDayOn) {
    using Days = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(word_accuracy_queries::fetchDailyWordAccuracy(*manager_, "2025-01-01", std::nullopt),
              (Days{{"2025-01-01", 1.0 / 3.0 * 100.0}, {"2025-01-02", 0.0}}));
    EXPECT_EQ(word_accuracy_queries::fetchDailyWordAccuracy(*manager_, "2025-01-02", "X"), (Days{{"2025-01-02", 0.0}}));
    EXPECT_EQ(word_accuracy_queries::fetchDailyWordAccuracy(*manager_, "2025-01-01", "Y"), (Days{{"2025-01-01", 0.0}}));
}

}  // namespace
}  // namespace tarnwick
