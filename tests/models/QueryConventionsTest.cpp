#include <gtest/gtest.h>

#include <set>

#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {
namespace {

class QueryConventionsTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    test::RecordDatabase database_;
};

TEST_F(QueryConventionsTest, PassivePredicateKeepsOnlyTheUsersOwnTyping) {
    // The table has guard triggers on insert; the predicate is checked on a
    // plain table with the same columns.
    db().execute("CREATE TEMP TABLE we_fixture (id INTEGER, event_source TEXT, classification_source TEXT, "
                 "app_bundle_id TEXT)");
    struct Row {
        int id;
        std::optional<std::string> source, classification, bundle;
        bool kept;
    };
    const std::vector<Row> rows = {
        {1, "passive", "pipeline_v1", "com.example", true},
        {2, "passive", "legacy_detect", std::nullopt, true},
        {3, "passive", "legacy_detect", "com.tarnwick.drill", false},
        {4, "legacy", "pipeline_v1", "com.example", true},
        {5, "legacy", "legacy_detect", "com.example", true},
        {6, "legacy", "other", "com.example", false},
        {7, "legacy", std::nullopt, "com.example", false},
        {8, std::nullopt, "legacy_detect", "com.example", true},
        {9, std::nullopt, "pipeline_v1", "com.example", false},
        {10, "drill", "legacy_detect", "com.example", false},
        {11, "synthetic_model", "legacy_detect", "com.example", false},
        {12, "pipeline_v1_legacy", "pipeline_v1", "com.example", false},
    };
    std::vector<std::int64_t> expected;
    for (const auto& row : rows) {
        db().run("INSERT INTO we_fixture VALUES (?, ?, ?, ?)", row.id, row.source, row.classification, row.bundle);
        if (row.kept) expected.push_back(row.id);
    }
    EXPECT_EQ(db().fetchColumn<std::int64_t>("SELECT id FROM we_fixture WHERE " +
                                             query_conventions::passiveWordEventPredicate() + " ORDER BY id"),
              expected);
    EXPECT_EQ(db().fetchColumn<std::int64_t>("SELECT we.id FROM we_fixture we WHERE 1 AND " +
                                             query_conventions::passiveWordEventPredicate("we") + " ORDER BY we.id"),
              expected);
}

TEST_F(QueryConventionsTest, ScopeClauseTreatsEmptyAndMissingSourcesAlike) {
    db().execute("CREATE TEMP TABLE scoped (id INTEGER, input_source_id TEXT)");
    db().execute("INSERT INTO scoped VALUES (1, ''), (2, NULL), (3, 'X'), (4, 'Y')");
    struct Case {
        std::string id;
        std::optional<std::string> alias;
        std::vector<std::int64_t> expected;
    };
    for (const auto& c : std::vector<Case>{{"", std::nullopt, {1, 2}}, {"X", std::nullopt, {3}}, {"", "s", {1, 2}},
                                           {"Y", "s", {4}}}) {
        const auto scope = query_conventions::inputSourceScopeClause(c.id, c.alias);
        EXPECT_EQ(db().fetchColumn<std::int64_t>("SELECT s.id FROM scoped s WHERE " + scope.clause + " ORDER BY s.id",
                                                 scope.argument),
                  c.expected)
            << scope.clause;
    }
    EXPECT_EQ(query_conventions::inputSourceScopeClause("", std::string("we")).clause,
              "(we.input_source_id = ? OR we.input_source_id IS NULL)");
}

// The day's first and last millisecond match; the millisecond either side
// does not, in zones far from UTC and on days a clock change cuts or lengthens,
// the change at midnight among them (the day then starts at the jump).
TEST_F(QueryConventionsTest, LocalDayMatchTakesTheLocalDayAndNothingBeside) {
    db().execute("CREATE TEMP TABLE day_fixture (ts INTEGER)");
    const std::string count = "SELECT COUNT(*) FROM day_fixture WHERE " + query_conventions::localDayMatch("ts");
    struct Case {
        const char* zone;
        const char* day;
    };
    for (const auto& c : {Case{"UTC", "2024-06-01"}, Case{"Pacific/Kiritimati", "2024-06-01"},
                          Case{"Pacific/Pago_Pago", "2024-06-01"}, Case{"America/New_York", "2024-03-10"},
                          Case{"America/New_York", "2024-11-03"}, Case{"Australia/Lord_Howe", "2024-04-07"},
                          Case{"America/Sao_Paulo", "2018-11-04"}, Case{"America/Sao_Paulo", "2018-11-03"},
                          Case{"America/Santiago", "2018-08-12"}, Case{"Asia/Beirut", "2019-03-31"}}) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day);
        test::ScopedInsightZone zone(c.zone);
        const auto window = localDayWindow(c.day);
        ASSERT_TRUE(window);
        db().execute("DELETE FROM day_fixture");
        for (const auto ts : {window->startMs - 1, window->startMs, window->endMs - 1, window->endMs}) {
            db().run("INSERT INTO day_fixture (ts) VALUES (?)", ts);
        }
        EXPECT_EQ(db().fetchOne<std::int64_t>(count, std::string(c.day), std::string(c.day), std::string(c.day)), 2);
    }
}

// Impossible days are refused between possible ones, and each day's window
// is its own: nothing of the day asked before carries over.
TEST_F(QueryConventionsTest, LocalDayWindowTakesEachDayOnItsOwn) {
    test::ScopedInsightZone zone("UTC");
    constexpr std::int64_t kDay = 86'400'000;
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2024-02-29", 1'709'164'800'000}, {"2023-02-29", std::nullopt}, {"2023-03-01", 1'677'628'800'000},
        {"2023-04-31", std::nullopt},      {"2023-04-30", 1'682'812'800'000}, {"2023-02-28", 1'677'542'400'000},
    };
    for (const auto& [day, start] : cases) {
        SCOPED_TRACE(day);
        const auto window = localDayWindow(day);
        ASSERT_EQ(window.has_value(), start.has_value());
        if (!window) continue;
        EXPECT_EQ(window->startMs, *start);
        EXPECT_EQ(window->endMs, *start + kDay);
    }
}

// The rows the on-or-after condition keeps are those whose local day is on or
// after the bound's, read row by row: at the local midnight before the bound,
// around the two days after it where the day test stops, and far after it.
TEST_F(QueryConventionsTest, LocalDayOnOrAfterKeepsTheDaysFromTheBoundsDay) {
    db().execute("CREATE TEMP TABLE after_fixture (ts INTEGER)");
    const std::string kept = "SELECT ts FROM after_fixture WHERE ?1 IS NOT NULL AND " +
                             query_conventions::localDayOnOrAfterTime("ts", 2) + " ORDER BY ts";
    const std::string exact = "SELECT ts FROM after_fixture WHERE date(ts / 1000, 'unixepoch', 'localtime') >= "
                              "date(?1 / 1000, 'unixepoch', 'localtime') ORDER BY ts";
    // The bound as the reads take it, and none: the day test row by row.
    const auto column = [&](const std::string& sql, std::int64_t since, bool bounded = true) {
        std::vector<std::int64_t> values;
        auto statement = db().prepare(sql);
        if (sql == kept) {
            statement.bindAll(std::string("x"), since,
                              bounded ? query_conventions::localDayOnOrAfterBound(since) : std::nullopt);
        } else {
            statement.bindAll(since);
        }
        while (statement.step()) values.push_back(statement.columnInt64(0));
        return values;
    };
    constexpr std::int64_t kHour = 3'600'000, slack = query_conventions::kLocalDaySlackMs;
    for (const auto& [zoneName, day] : {std::pair{"UTC", "2024-06-01"}, {"Pacific/Kiritimati", "2024-06-01"},
                                        {"Pacific/Pago_Pago", "2024-06-01"}, {"America/New_York", "2024-03-10"},
                                        {"America/New_York", "2024-11-03"}, {"Australia/Lord_Howe", "2024-04-07"}}) {
        SCOPED_TRACE(std::string(zoneName) + " " + day);
        test::ScopedInsightZone zone(zoneName);
        const auto window = localDayWindow(day);
        ASSERT_TRUE(window);
        const std::int64_t since = window->startMs + 5 * kHour;
        db().execute("DELETE FROM after_fixture");
        for (const auto ts : {since - slack - 1, window->startMs - 1, window->startMs, since, since + slack - 1,
                              since + slack, since + slack + kHour, since + 40 * 24 * kHour}) {
            db().run("INSERT INTO after_fixture (ts) VALUES (?)", ts);
        }
        const auto rows = column(kept, since);
        EXPECT_EQ(rows, column(exact, since));
        EXPECT_EQ(column(kept, since, false), rows);
        EXPECT_EQ(rows.size(), 6u);
        // A bound only where the zone keeps its offset around the time.
        EXPECT_EQ(query_conventions::localDayOnOrAfterBound(since).has_value(), std::string(day) != "2024-03-10" &&
                                                                                    std::string(day) != "2024-11-03" &&
                                                                                    std::string(day) != "2024-04-07");
    }
}

TEST_F(QueryConventionsTest, LenientValuesAndHelpers) {
    auto row = db().prepare("SELECT 2.0, 2, NULL, 'text', SUM(x), SUM(x * 1.0) / NULLIF(SUM(0), 0) "
                            "FROM (SELECT NULL AS x)");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(query_conventions::lenientDouble(row, 0), 2.0);
    EXPECT_EQ(query_conventions::lenientDouble(row, 1), 2.0);
    EXPECT_EQ(query_conventions::lenientDouble(row, 2), 0.0);
    EXPECT_EQ(query_conventions::lenientDouble(row, 3), 0.0);
    EXPECT_EQ(query_conventions::lenientDouble(row, 4), 0.0);
    EXPECT_TRUE(row.isNull(5));

    EXPECT_EQ(query_conventions::sqlPlaceholders(std::set<std::string>{"a", "b", "c"}),
              (std::vector<std::string>{"?", "?", "?"}));
    EXPECT_EQ(query_conventions::nonEmptyDayKeys(std::set<std::string>{"", "2024-01-01"}),
              (std::set<std::string>{"2024-01-01"}));
    using namespace std::chrono;
    EXPECT_EQ(query_conventions::millisecondsSince1970(system_clock::time_point(microseconds(-1500))), -1);
    EXPECT_EQ(query_conventions::millisecondsSince1970(system_clock::time_point(microseconds(1'700'000'000'123'999))),
              1'700'000'000'123);
}

}  // namespace
}  // namespace tarnwick
