#include <gtest/gtest.h>

#include "models/queries/FocusSessionReadQueries.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "training/TrainingWatchlist.hpp"

namespace tarnwick {
namespace {

using Totals = std::map<std::string, focus_session_read_queries::TransitionTotals>;

LetterTransition row(const std::string& from, const std::string& to, std::optional<double> flightMs = std::nullopt) {
    LetterTransition transition;
    transition.fromChar = from;
    transition.toChar = to;
    transition.inputSourceId = "us";
    transition.totalCount = 40;
    transition.errorRate = 0.2;
    transition.emaFlightMs = flightMs;
    return transition;
}

std::string key(const std::string& from, const std::string& to) { return from + '\x1f' + to; }

TrainingFocusTarget target(const std::string& glyph, double gain) {
    TrainingFocusTarget focus;
    focus.glyph = glyph;
    focus.gain = gain;
    return focus;
}

TEST(TrainingWatchlist, GlyphKeysIgnoreArrowsSpacingAndCase) {
    EXPECT_EQ(normalizedGlyphKey(" Q→U\n"), "qu");
    EXPECT_EQ(normalizedGlyphKey("th"), "th");
    EXPECT_EQ(normalizedGlyphKey("→"), "");
}

// Each row alone, with no peer baseline: whether it qualifies and its gain.
TEST(TrainingWatchlist, QualifyingRowsAndTheirProjectedGain) {
    struct Case {
        const char* name;
        LetterTransition candidate;
        focus_session_read_queries::TransitionTotals totals;
        std::optional<double> peerMs;
        std::optional<double> gain;  // none: left out
    };
    const Case cases[] = {
        {"errors only", row("a", "b"), {40, 10}, std::nullopt, 10 * 600 * 0.25 / 14000},
        {"gain exactly 0.05", row("a", "b", 300), {10, 3}, 200.0, 0.05},
        {"nine occurrences", row("a", "b"), {9, 9}, std::nullopt, std::nullopt},
        {"no error", row("a", "b", 900), {40, 0}, 100.0, std::nullopt},
        {"under five percent", row("a", "b", 900), {100, 4}, 100.0, std::nullopt},
        {"20 seen, 2 missed costs 1200 ms", row("a", "b"), {20, 2}, std::nullopt, std::nullopt},
        {"faster than peers costs only errors", row("a", "b", 100), {40, 10}, 300.0, 10 * 600 * 0.25 / 14000},
        {"slow flight adds its excess", row("a", "b", 250), {40, 4}, 200.0, (4 * 600 + 50 * 40) * 0.25 / 14000},
    };
    for (const auto& c : cases) {
        const auto list = TrainingWatchlist::rank({c.candidate}, c.peerMs, Totals{{key("a", "b"), c.totals}}, {});
        if (!c.gain) {
            EXPECT_TRUE(list.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(list[0].projectedGain, *c.gain) << c.name;
        EXPECT_EQ(list[0].id, "a→b");
        EXPECT_EQ(list[0].glyph, "a→b");
        EXPECT_EQ(list[0].count, c.totals.occurrences);
        EXPECT_DOUBLE_EQ(list[0].rate, 100.0 * c.totals.errors / c.totals.occurrences);
        EXPECT_EQ(list[0].duration, 2);
    }
}

TEST(TrainingWatchlist, LeavesOutFocusTargetsAndLooksTotalsUpInLowerCase) {
    const Totals totals{{key("q", "u"), {40, 10}}, {key("t", "h"), {40, 10}}};
    const auto list = TrainingWatchlist::rank({row("Q", "U"), row("t", "h")}, std::nullopt, totals,
                                              {target(" T→H\n", 2.0)});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].glyph, "Q→U");
}

TEST(TrainingWatchlist, KeepsTheFiveLargestGainsThenRateThenCount) {
    // (to, occurrences, errors, flight) against a 100 ms baseline.
    const std::vector<std::tuple<std::string, std::int64_t, std::int64_t, double>> specs{
        {"a", 100, 10, 100}, {"b", 50, 10, 100}, {"h", 10, 5, 400}, {"c", 100, 12, 100},
        {"d", 200, 20, 100}, {"e", 40, 20, 100}, {"g", 20, 10, 100}};
    std::vector<LetterTransition> rows;
    Totals totals;
    for (const auto& [to, occurrences, errors, flight] : specs) {
        rows.push_back(row("x", to, flight));
        totals[key("x", to)] = {occurrences, errors};
    }
    const auto list = TrainingWatchlist::rank(rows, 100.0, totals, {});
    std::vector<std::string> order;
    for (const auto& pattern : list) order.push_back(pattern.glyph);
    // d and e cost the same (e misses more); g and h too, at the same rate (g is seen more).
    EXPECT_EQ(order, (std::vector<std::string>{"x→e", "x→d", "x→c", "x→g", "x→h"}));
}

TEST(TrainingWatchlist, ReasonComparesTheGainWithTheSmallestTargetGain) {
    const auto reasonFor = [](std::int64_t errors, const std::vector<TrainingFocusTarget>& targets) {
        const auto list =
            TrainingWatchlist::rank({row("a", "b")}, std::nullopt, Totals{{key("a", "b"), {500, errors}}}, targets);
        return list.at(0).watchlistReason;
    };
    // 41 errors: gain 0.4393; 42 errors: gain 0.45 exactly.
    EXPECT_EQ(reasonFor(41, {}), TrainingWatchlist::kRarerReason);
    EXPECT_EQ(reasonFor(42, {}), TrainingWatchlist::kCommonerReason);
    EXPECT_EQ(reasonFor(42, {target("e", 3.0), target("k", 0.6)}), TrainingWatchlist::kRarerReason);
    EXPECT_EQ(reasonFor(42, {target("e", 0.2)}), TrainingWatchlist::kCommonerReason);
}

// The reads: candidates need 30 seen and 5 % missed in the running totals,
// the 14-day totals come from the daily rows inside the window, and the
// best-mastered pairs give the flight baseline.
TEST(TrainingWatchlist, BuildsFromTheLayoutsTransitions) {
    test::InsightDatabase database;
    const std::int64_t now = 1'800'000'000'000;
    const auto day = [&](int daysAgo) {
        const std::time_t seconds = (now - daysAgo * test::kInsightDay) / 1000;
        char buffer[16];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d", std::gmtime(&seconds));
        return std::string(buffer);
    };
    database.write([&](Connection& db) {
        const auto transition = [&](const char* from, const char* to, const char* source, int total, double rate,
                                    std::optional<double> flight, std::optional<double> mastery) {
            db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                   "error_rate, ema_flight_ms, mastery_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   std::string(from), std::string(to), std::string(source), total,
                   static_cast<int>(total * rate), rate, flight, mastery);
        };
        transition("q", "u", "us", 60, 0.3, 300.0, 0.2);
        transition("z", "x", "us", 29, 0.5, 300.0, 0.1);    // too few in all
        transition("o", "p", "us", 200, 0.04, 900.0, 0.3);  // missed too rarely
        transition("e", "r", "us", 500, 0.0, 150.0, 0.95);  // the peer baseline
        transition("q", "u", "de", 60, 0.3, 300.0, 0.2);    // another layout
        const auto daily = [&](const std::string& date, const char* from, const char* to, int total, int errors) {
            db.run("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, total_count, "
                   "error_count) VALUES (?, ?, ?, 'us', ?, ?)",
                   date, std::string(from), std::string(to), total, errors);
        };
        daily(day(2), "q", "u", 10, 2);
        daily(day(10), "q", "u", 10, 2);
        daily(day(20), "q", "u", 500, 200);  // outside the window
        daily(day(1), "z", "x", 40, 20);
        daily(day(1), "o", "p", 40, 20);
    });

    const auto list = TrainingWatchlist::build("us", *database.manager, {}, now);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].glyph, "q→u");
    EXPECT_EQ(list[0].count, 20);
    EXPECT_DOUBLE_EQ(list[0].rate, 20);
    EXPECT_DOUBLE_EQ(list[0].projectedGain, (4 * 600 + (300 - 150) * 20) * 0.25 / 14000);
    EXPECT_TRUE(TrainingWatchlist::build("fr", *database.manager, {}, now).empty());
}

}  // namespace
}  // namespace tarnwick
