#include <gtest/gtest.h>

#include <algorithm>

#include "insight_cards/InsightsSnapshot.hpp"
#include "insight_cards/LegacyInsightCards.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "models/queries/RadarQueries.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/records/InsightAggregateRecords.hpp"
#include "models/records/InsightUnlockRecords.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

using Clock = std::chrono::system_clock;
using test::InsightDatabase;

// 2026-03-07 15:00 UTC (the harness pins the zone to UTC).
constexpr std::int64_t kNowMs = 1'772'895'600'000;
const Clock::time_point kNow{std::chrono::milliseconds(kNowMs)};

InsightCardMaterialized materialized(std::string cardId, std::int64_t rank, std::int64_t generatedAtMs,
                                     std::string title = "Card") {
    InsightCardMaterialized card;
    card.cardId = std::move(cardId);
    card.inputSourceId = "us";
    card.rank = rank;
    card.icon = "bolt.fill";
    card.title = std::move(title);
    card.headline = "Headline";
    card.evidenceJSON = "{}";
    card.generatedAtMs = generatedAtMs;
    return card;
}

std::vector<std::string> ids(const std::vector<LegacyInsightCard>& cards) {
    std::vector<std::string> result;
    for (const auto& card : cards) result.push_back(card.id);
    return result;
}

class TopRowSources : public ::testing::Test {
protected:
    void store(std::vector<InsightCardMaterialized> cards) {
        db.write([&](Connection& c) {
            for (const auto& card : cards) insight_state_queries::upsertMaterializedInsightCard(c, card);
        });
    }
    std::int64_t counter(const std::string& key) { return test::telemetryCounter(key) - before_[key]; }
    void mark(std::initializer_list<std::string> keys) {
        for (const auto& key : keys) before_[key] = test::telemetryCounter(key);
    }

    InsightDatabase db;
    std::map<std::string, std::int64_t> before_;
};

const std::vector<std::string> kLegacyWithoutBest{"insight:momentum", "insight:quality", "insight:volume"};

TEST_F(TopRowSources, EachSourceIsUsedAndCounted) {
    const std::string fallback = "insight_toprow.fallback|reason=";
    const std::string source = "insight_toprow.source|source=";
    mark({fallback + "materialized_read_disabled", fallback + "no_materialized_rows", source + "materialized",
          source + "stale_materialized", fallback + "stale_materialized", source + "legacy_fallback"});

    // No rows at all, and the flag off: the legacy cards.
    EXPECT_EQ(ids(loadTopRowCards(*db.manager, kNow, "us", true)), kLegacyWithoutBest);
    EXPECT_EQ(counter(fallback + "no_materialized_rows"), 1);
    store({materialized("insight.streak_daily", 1, kNowMs), materialized("insight.speed_demon", 2, kNowMs),
           materialized("insight.accuracy_week", 3, kNowMs)});
    EXPECT_EQ(ids(loadTopRowCards(*db.manager, kNow, "us", false)), kLegacyWithoutBest);
    EXPECT_EQ(counter(fallback + "materialized_read_disabled"), 1);
    EXPECT_EQ(counter(source + "legacy_fallback"), 2);

    // Three fresh cards: as they are, nothing legacy.
    const auto fresh = loadTopRowCards(*db.manager, kNow, "us", true);
    EXPECT_EQ(ids(fresh), (std::vector<std::string>{"insight.streak_daily", "insight.speed_demon",
                                                    "insight.accuracy_week"}));
    EXPECT_EQ(fresh[0].insightId, std::optional<std::string>("insight.streak_daily"));
    EXPECT_EQ(fresh[0].evidenceJSON, std::optional<std::string>("{}"));
    EXPECT_EQ(counter(source + "materialized"), 1);
    EXPECT_EQ(counter(source + "legacy_fallback"), 2);

    // Seven hours later they are stale: still used, topped up, counted twice.
    const auto later = kNow + std::chrono::hours(7);
    EXPECT_EQ(loadTopRowCards(*db.manager, later, "us", true).size(), 3u);
    EXPECT_EQ(counter(source + "stale_materialized"), 1);
    EXPECT_EQ(counter(fallback + "stale_materialized"), 1);

    // Another layout has none of them.
    EXPECT_EQ(ids(loadTopRowCards(*db.manager, kNow, "de", true)), kLegacyWithoutBest);
}

TEST_F(TopRowSources, AReadErrorFallsBackToTheLegacyCards) {
    db.write([](Connection& c) { c.execute("DROP TABLE insight_cards_materialized"); });
    mark({"insight_toprow.fallback|reason=materialized_fetch_error"});
    EXPECT_EQ(ids(loadTopRowCards(*db.manager, kNow, "us", true)), kLegacyWithoutBest);
    EXPECT_EQ(counter("insight_toprow.fallback|reason=materialized_fetch_error"), 1);
}

TEST_F(TopRowSources, OneMaterializedMomentumCardIsToppedUpWithTwoNewLegacyCards) {
    store({materialized("insight.momentum.weekly", 1, kNowMs, "Weekly pace")});
    mark({"insight_toprow.supplemented"});
    const auto cards = loadTopRowCards(*db.manager, kNow, "us", true);
    EXPECT_EQ(ids(cards), (std::vector<std::string>{"insight.momentum.weekly", "insight:quality", "insight:volume"}));
    EXPECT_EQ(counter("insight_toprow.supplemented"), 1);
    EXPECT_EQ(PerformanceTelemetry::snapshot().gauges["insight_toprow.supplemented_slots"], 2.0);
}

TEST(InsightsTopRow, DedupeKeys) {
    struct Case {
        std::string id, title, key;
    };
    for (const auto& c : std::vector<Case>{
             {"insight:personal-best", "PERSONAL BEST", "personal_best"},
             {"insight.personal_best.today", "Record", "personal_best"},
             {"x", "  Personal Best\n", "personal_best"},
             {"insight.momentum.weekly", "Weekly pace", "momentum"},
             {"insight:quality", "CONSISTENCY", "consistency"},
             {"insight.speed_demon", "Quality week", "consistency"},
             {" Insight.Streak ", " Streak ", "streak|insight.streak"},
         }) {
        LegacyInsightCard card;
        card.id = c.id;
        card.title = c.title;
        EXPECT_EQ(topRowDedupeKey(card), c.key) << c.id;
    }
}

TEST(InsightsEnergyMap, ZonesPeakAndLow) {
    using Row = HourlyEnergyRow;
    auto row = [](int hour, double wpm, std::int64_t words) { return Row{hour, 0.9, words, wpm, words, 0.2}; };
    EXPECT_FALSE(makeEnergyMapData({row(9, 50, 10), row(10, 60, 10)}));  // two hours
    EXPECT_FALSE(makeEnergyMapData({row(9, 50, 0), row(10, 60, 0), row(11, 60, 0)}));  // no words

    // 10/10/10 words: nobody reaches 20, all three are candidates.
    const auto few = makeEnergyMapData({row(9, 50, 10), row(10, 70, 10), row(11, 60, 10)});
    ASSERT_TRUE(few);
    EXPECT_EQ(few->peakHour, 10);
    EXPECT_EQ(few->lowHour, 9);
    EXPECT_DOUBLE_EQ(few->overallAverage, 60);
    EXPECT_EQ(few->activeHourCount, 3);

    // Average 100 (equal words): 75 moderate, 90 normal, 110 normal, 74.9 fatigue, 150.1 peak.
    const auto zones = makeEnergyMapData(
        {row(1, 75, 10), row(2, 90, 10), row(3, 110, 10), row(4, 74.9, 10), row(5, 150.1, 10)});
    ASSERT_TRUE(zones);
    std::vector<EnergyZone> got;
    for (const auto& bucket : zones->hourlyBuckets) got.push_back(bucket.zone);
    EXPECT_EQ(got, (std::vector<EnergyZone>{EnergyZone::moderate, EnergyZone::normal, EnergyZone::normal,
                                            EnergyZone::fatigue, EnergyZone::peak}));

    // Only hours of 20+ words compete when two or more have them; ties keep the earlier hour.
    const auto busy = makeEnergyMapData({row(6, 90, 5), row(7, 60, 30), row(8, 60, 25), row(9, 40, 5)});
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->peakHour, 7);
    EXPECT_EQ(busy->lowHour, 7);
    // With a single busy hour every hour competes.
    const auto single = makeEnergyMapData({row(6, 90, 5), row(7, 60, 30), row(9, 40, 5)});
    EXPECT_EQ(single->peakHour, 6);
    EXPECT_EQ(single->lowHour, 9);
}

TEST(InsightsEnergyMap, HoursWithoutEnoughBurstsAreDropped) {
    const std::vector<radar_queries::HourlyEnergyRow> words{{9, 0.9, 6, 55, 6, 0.1}, {10, 0.8, 7, 50, 7, 0.3}};
    const auto rows = joinHourlyEnergyRows(words, {{10, 72.5}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (HourlyEnergyRow{10, 0.8, 7, 72.5, 7, 0.3}));
}

TEST(InsightsEnergyMap, LoadsFromTheDatabaseForTheLayout) {
    InsightDatabase db;
    const std::int64_t start = (kNowMs / test::kInsightDay - 1) * test::kInsightDay;  // yesterday 00:00 UTC
    for (int hour : {9, 10, 11}) {
        for (int i = 0; i < 6; ++i) {
            db.word({start + hour * test::kInsightHour + i * 60'000});
            db.burst("2000-01-01", start + hour * test::kInsightHour + i * 60'000, 40.0 + hour + i);
        }
    }
    const auto rows = loadHourlyEnergyRows(*db.manager, "us", kNow);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].hour, 9);
    EXPECT_EQ(rows[0].wordCount, 6);
    EXPECT_DOUBLE_EQ(rows[0].wpm, 53.0);  // sorted 49..54, index trunc(0.9 × 5) = 4
    EXPECT_TRUE(loadHourlyEnergyRows(*db.manager, "de", kNow).empty());
    // A month later the window holds none of it.
    EXPECT_TRUE(loadHourlyEnergyRows(*db.manager, "us", kNow + std::chrono::hours(24 * 31)).empty());

    // A failing hourly read still gives a snapshot, without a map.
    db.write([](Connection& c) { c.execute("DROP TABLE typing_bursts"); });
    const auto snapshot = loadInsightsSnapshot(*db.manager, "us", kNow);
    EXPECT_FALSE(snapshot.energyMap);
    EXPECT_EQ(snapshot.layoutID, "us");
}

TEST(InsightsFingerprint, MovesWithNewRowsNotWithUpdates) {
    InsightDatabase db;
    auto fingerprint = [&] { return db.read([](Connection& c) { return makeInsightsChangeFingerprint(c); }); };
    std::int64_t last = fingerprint();
    auto expectRaised = [&](const char* what) {
        const auto now = fingerprint();
        EXPECT_GT(now, last) << what;
        last = now;
    };
    db.word({kNowMs});
    expectRaised("word");
    db.burst("2026-03-07", kNowMs, 60);
    expectRaised("burst");
    db.day(test::dailyRow("2026-03-07", 10, 95));
    expectRaised("daily row");
    db.write([](Connection& c) { c.execute("UPDATE daily_stats SET total_words = 99"); });
    EXPECT_EQ(fingerprint(), last);
    db.write([](Connection& c) {
        insight_state_queries::upsertMaterializedInsightCard(c, materialized("insight.streak_daily", 1, kNowMs));
    });
    expectRaised("materialized card");
    db.write([](Connection& c) {
        InsightEvalState state;
        state.inputSourceId = "us";
        state.lastSuccessMs = kNowMs;
        insight_state_queries::upsertInsightEvalState(c, state);
    });
    expectRaised("evaluation");
}

// --- legacy cards

weighted_wpm_queries::LegacyInsightTopRowMetrics metricsWith(std::optional<double> today, std::optional<double> best) {
    weighted_wpm_queries::LegacyInsightTopRowMetrics metrics;
    metrics.todayWpm = today;
    metrics.bestDailyWpm = best;
    DailyStat yesterday;
    yesterday.date = "2026-03-06";
    yesterday.totalWords = 40;
    DailyStat current = yesterday;
    current.date = "2026-03-07";
    metrics.weekStats = {yesterday, current};
    return metrics;
}

TEST(LegacyInsightCards, PersonalBestOnlyWithinATenthOfTheBestDay) {
    const auto best = makeLegacyInsightCards(metricsWith(80.0, 80.05), "2026-3-7");
    EXPECT_EQ(ids(best), (std::vector<std::string>{"insight:personal-best", "insight:momentum", "insight:quality"}));
    EXPECT_EQ(best[0].subline, "Today reached 80 WPM.");
    EXPECT_EQ(best[0].icon, "trophy.fill");
    EXPECT_EQ(ids(makeLegacyInsightCards(metricsWith(79.8, 80.0), "2026-3-7")), kLegacyWithoutBest);
    // The first day has no earlier day to be better than.
    auto firstDay = metricsWith(80.0, 80.0);
    firstDay.weekStats.pop_back();
    EXPECT_EQ(ids(makeLegacyInsightCards(firstDay, "2026-3-7")), kLegacyWithoutBest);
}

TEST(LegacyInsightCards, MomentumBands) {
    const std::vector<std::string> steady{"Cruise control, nicely held.", "Momentum is steady.",
                                          "Pace held its line this week."};
    const std::vector<std::string> up{"Speed Arc is bending upward.", "Momentum building this week.",
                                      "Your pace curve just tilted up."};
    auto in = [](const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    };
    EXPECT_TRUE(in(steady, makeMomentumTexts(52.4, 50.0, "k").headline));
    EXPECT_TRUE(in(up, makeMomentumTexts(52.5, 50.0, "k").headline));
    const auto forming = makeMomentumTexts(45.0, 0.0, "k");
    EXPECT_EQ(forming.headline, "Momentum is still forming.");
    EXPECT_EQ(forming.subline, "This week 45 WPM vs 0 last week.");
    EXPECT_EQ(makeMomentumSubline(std::nullopt, std::nullopt), "Need more bursts to compare week-over-week pace.");
}

TEST(LegacyInsightCards, ConsistencyAndVolumeTexts) {
    EXPECT_EQ(makeConsistencyTexts(97.34, 98.0, std::nullopt, "k").subline,
              "Accuracy at 97.3% (-0.7 pts vs last week).");
    EXPECT_EQ(makeConsistencyTexts(97.0, 97.0, std::nullopt, "k").subline, "Accuracy at 97.0% (+0.0 pts vs last week).");
    const auto calibrating = makeConsistencyTexts(96.0, std::nullopt, std::nullopt, "k");
    EXPECT_EQ(calibrating.headline, "Consistency is still calibrating.");
    EXPECT_EQ(calibrating.subline, "Accuracy at 96.0%.");
    EXPECT_NE(calibrating.message.find("tability still forming"), std::string::npos);
    EXPECT_EQ(makeConsistencyTexts(std::nullopt, 90.0, std::nullopt, "k").headline, "Consistency meter is warming up.");

    EXPECT_EQ(makeVolumeTexts({test::dailyRow("2026-03-07", 1, 100)}, "k").subline,
              "1 word across 1 active day this week.");
    EXPECT_EQ(makeVolumeTexts({test::dailyRow("2026-03-06", 40, 90), test::dailyRow("2026-03-07", 2, 90),
                               test::dailyRow("2026-03-05", 0, 0)},
                              "k")
                  .subline,
              "42 words across 2 active days this week.");
    EXPECT_EQ(makeVolumeTexts({}, "k").headline, "Typing sample is still building.");
}

TEST(LegacyInsightCards, VariantsFollowTheDayAndTheCard) {
    const std::vector<std::string> three{"a", "b", "c"};
    EXPECT_FALSE(pickInsightVariant({}, "x"));
    EXPECT_EQ(pickInsightVariant(three, "2026-3-7-momentum-headline"),
              pickInsightVariant(three, "2026-3-7-momentum-headline"));
    // FNV-1a of "" is the offset basis itself.
    EXPECT_EQ(pickInsightVariant(three, ""), three[0x14650fb0739d0383ULL % 3]);
    std::set<std::string> seen;
    for (int day = 1; day <= 20; ++day) seen.insert(*pickInsightVariant(three, "2026-3-" + std::to_string(day)));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(legacyInsightSeed(kNow), "2026-3-7");
}

}  // namespace
}  // namespace tarnwick
