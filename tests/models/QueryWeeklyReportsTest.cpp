#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WeeklyReportQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

class QueryWeeklyReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto deps = fixture_.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
    }
    void TearDown() override { manager_->shutdown(); }

    WeeklyReport report(std::string week, std::string source, std::string data, std::int64_t at) {
        return WeeklyReport{std::nullopt, std::move(week), std::move(source), std::move(data), at};
    }

    test::ManagerFixture fixture_;
    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(QueryWeeklyReportsTest, OneReportPerWeekAndSourceAndTheNewestEarlierOne) {
    weekly_report_queries::saveWeeklyReport(*manager_, report("2025-01-06", "X", "{\"a\":1}", 1));
    const auto firstId = weekly_report_queries::fetchWeeklyReport(*manager_, "2025-01-06", "X")->id;
    weekly_report_queries::saveWeeklyReport(*manager_, report("2025-01-06", "X", "{\"a\":2}", 2));
    weekly_report_queries::saveWeeklyReport(*manager_, report("2025-01-06", "Y", "{}", 3));
    weekly_report_queries::saveWeeklyReport(*manager_, report("2025-01-20", "X", "{\"b\":1}", 4));

    const auto replaced = weekly_report_queries::fetchWeeklyReport(*manager_, "2025-01-06", "X");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->id, firstId);
    EXPECT_EQ(replaced->reportData, "{\"a\":2}");
    EXPECT_EQ(replaced->generatedAt, 2);
    EXPECT_FALSE(weekly_report_queries::fetchWeeklyReport(*manager_, "2025-01-13", "X"));

    struct Case {
        const char* week;
        std::optional<std::string> previous;
    };
    for (const auto& c : {Case{"2025-01-27", "2025-01-20"}, Case{"2025-01-20", "2025-01-06"},
                          Case{"2025-01-06", std::nullopt}}) {
        const auto previous = weekly_report_queries::fetchPreviousWeeklyReport(*manager_, c.week, "X");
        EXPECT_EQ(previous ? std::optional(previous->weekStartDate) : std::nullopt, c.previous) << c.week;
    }

    manager_->shutdown();
    EXPECT_THROW(weekly_report_queries::saveWeeklyReport(*manager_, report("2025-02-03", "X", "{}", 5)), DatabaseError);
}

TEST_F(QueryWeeklyReportsTest, ReportableSourcesHavePassiveWordsOrBurstsSince2024) {
    constexpr std::int64_t k2024 = weekly_report_queries::kReportInputSourceFloorMs;
    const auto sources = manager_->requireWriter()->write([&](Connection& db) {
        auto addWord = [&](std::int64_t ts, const char* source, const char* bundle) {
            WordEvent event;
            event.timestamp = ts;
            event.appBundleId = std::string(bundle);
            event.inputSourceId = std::string(source);
            event.firstAttempt = event.finalWord = "word";
            word_event_insert_queries::insertWordEvent(event, db);
        };
        addWord(k2024, "A", "com.example");
        addWord(k2024 + 5, "A", "com.example");
        addWord(k2024 - 1, "Old", "com.example");
        addWord(k2024, "DrillOnly", "com.tarnwick.drill");
        addWord(k2024, "", "com.example");
        TypingBurst burst;
        burst.date = "2024-01-01";
        burst.startTs = k2024;
        burst.inputSourceId = "BurstOnly";
        insertRecord(db, burst);
        burst.id.reset();
        burst.startTs = k2024 - 1;
        burst.inputSourceId = "OldBurst";
        insertRecord(db, burst);
        return weekly_report_queries::fetchReportInputSources(0, db);
    });
    EXPECT_EQ(sources, (std::vector<std::string>{"A", "BurstOnly"}));
}

}  // namespace
}  // namespace tarnwick
