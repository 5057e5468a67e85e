// The feature reads of the statistics tables keep searching an index on a
// history of a year: the schema of the migrations with the planner statistics
// of the one-year benchmark fixture (data/one_year_stat1.txt), every statement
// a read runs explained. bench/query_plans.sh reports the plans of all of them.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/DayKeySqlFunction.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/FocusSessionReadQueries.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/queries/StageQueries.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/records/TypingBurst.hpp"
#include "tests/support/MigrationTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

void loadOneYearPlannerStatistics(Connection& db) {
    db.execute("ANALYZE; DELETE FROM sqlite_stat1");
    std::ifstream in(migrationTestData("one_year_stat1.txt"));
    ASSERT_TRUE(in) << "one_year_stat1.txt";
    auto insert = db.prepare("INSERT INTO sqlite_stat1(tbl, idx, stat) VALUES (?1, nullif(?2, ''), ?3)");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string table, index, stat;
        std::getline(fields, table, '\t');
        std::getline(fields, index, '\t');
        std::getline(fields, stat);
        insert.reset();
        insert.bindAll(table, index, stat);
        insert.run();
    }
    db.execute("ANALYZE sqlite_schema");
}

int recordPlanStatement(unsigned, void* context, void* statement, void*) {
    const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (text) static_cast<std::vector<std::string>*>(context)->push_back(text);
    return 0;
}

// The plan lines of every statement `read` runs, one text per statement.
std::vector<std::string> plansOf(Connection& db, const std::function<void(Connection&)>& read) {
    std::vector<std::string> texts;
    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, recordPlanStatement, &texts);
    read(db);
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    std::vector<std::string> plans;
    for (const auto& text : texts) {
        auto explain = db.prepare("EXPLAIN QUERY PLAN " + text);
        std::string plan = text.substr(0, 120) + "\n";
        while (explain.step()) plan += "  " + explain.column<std::string>(3) + "\n";
        plans.push_back(plan);
    }
    return plans;
}

struct FeatureRead {
    const char* name;
    std::function<void(Connection&)> read;
};

TEST(QueryPlanTest, FeatureReadsOfTheStatisticsTablesSearchAnIndexOnAYearOfHistory) {
    MigratedDatabase database;
    database.migrateAll();
    Connection& db = database.db();
    registerDayKeySqlFunction(db);
    loadOneYearPlannerStatistics(db);

    const std::string us = "com.apple.keylayout.US";
    const std::vector<FeatureRead> reads = {
        {"weighted WPM of a week",
         [&](Connection& c) { weighted_wpm_queries::fetchWeightedWPM(c, "2025-06-01", "2025-06-07", us); }},
        {"daily weighted WPM",
         [&](Connection& c) { weighted_wpm_queries::fetchDailyWeightedWPM(c, "2025-06-01", "2025-06-30", us); }},
        {"typing bursts of a week",
         [&](Connection& c) { weighted_wpm_queries::fetchTypingBursts(c, "2025-06-01", "2025-06-07", us); }},
        {"source daily stats",
         [&](Connection& c) { weighted_wpm_queries::fetchSourceDailyStats(c, "2025-06-01", "2025-06-30", us); }},
        {"daily stats",
         [&](Connection& c) { diagnosis_history_queries::fetchDailyStats(c, "2025-06-01", "2025-06-30", us); }},
        {"peak word rate",
         [&](Connection& c) { focus_session_read_queries::fetchPeakWordRateWPM(c, "2025-06-01", "2025-06-30", us); }},
        {"burst percentile",
         [&](Connection& c) { stage_queries::burstWPMPercentile90(c, 1'748'736'000'000, 1'749'340'800'000); }},
        {"diagnosis word events",
         [&](Connection& c) {
             diagnosis_history_queries::visitDiagnosisWordEvents(c, 1'748'736'000'000, us, std::nullopt, [](auto&&) {});
         }},
        {"word week accuracy span",
         [&](Connection& c) { diagnosis_history_queries::fetchWordWeekAccuracySpan(c, "the", us, 1'748'736'000'000); }},
        {"key daily accuracy",
         [&](Connection& c) { diagnosis_history_queries::fetchKeyDailyAccuracy(c, "e", us, 30); }},
        {"mistype evidence revision",
         [&](Connection& c) { mistype_evidence_queries::fetchMistypeEvidenceRevision(c, us, 1'748'736'000'000); }},
        {"key stats by key code", [&](Connection& c) { diagnosis_history_queries::fetchKeyStatsByKeycode(c, us); }},
    };
    const std::regex fullScan(R"(\n  SCAN (word_events|typing_bursts|key_stats_daily|keystroke_replay)\n)");
    for (const auto& feature : reads) {
        const auto plans = plansOf(db, feature.read);
        EXPECT_FALSE(plans.empty()) << feature.name;
        for (const auto& plan : plans) EXPECT_FALSE(std::regex_search(plan, fullScan)) << feature.name << "\n" << plan;
    }
}

// A window's bursts are a range of the index on their end, not a pass over
// every earlier burst (a burst may start before the window).
TEST(QueryPlanTest, BurstWindowReadsSearchTheBurstsByTheirEnd) {
    MigratedDatabase database;
    database.migrateAll();
    Connection& db = database.db();
    loadOneYearPlannerStatistics(db);
    const std::vector<FeatureRead> reads = {
        {"burst percentile",
         [](Connection& c) { stage_queries::burstWPMPercentile90(c, 1'748'736'000'000, 1'749'340'800'000); }},
        {"burst P90",
         [](Connection& c) { focus_session_read_queries::fetchBurstP90WPM(1'748'736'000'000, 1'749'340'800'000, c); }},
    };
    for (const auto& feature : reads) {
        const auto plans = plansOf(db, feature.read);
        ASSERT_EQ(plans.size(), 1u) << feature.name;
        EXPECT_NE(plans.front().find("USING INDEX idx_typing_bursts_end (end_ts>?)"), std::string::npos)
            << feature.name << "\n" << plans.front();
    }
}

}  // namespace
