#include <gtest/gtest.h>

#include "models/queries/DrillAttributionQueries.hpp"
#include "tests/models/DrillQueryFixture.hpp"

namespace tarnwick {
namespace {

class QueryDrillAttributionsTest : public ::testing::Test {
protected:
    // An attribution as the capture pipeline first records it.
    DrillAttribution attribute(const DrillBaseline& baseline, double improvement, AttributionStatus status,
                               double computedAt = 500) {
        db_.write([&](Connection& db) {
            drill_attribution_queries::recordDrillAttribution(db, baseline, baseline.baselineValue + improvement,
                                                              improvement, 3, computedAt, status);
        });
        return attribution(*baseline.id);
    }
    DrillAttribution attribution(std::int64_t baselineId) {
        return *db_.read([&](Connection& db) {
            return fetchRecord<DrillAttribution>(db, "SELECT * FROM drill_attributions WHERE drill_baseline_id = ?",
                                                 baselineId);
        });
    }
    // The key's current value, from one statistics row.
    void measureKey(const std::string& key, double value, std::int64_t presses = 1) {
        db_.write([&](Connection& db) { test::storeKeyStat(db, key, 1, presses, value); });
    }

    test::FeatureQueryManager db_;
};

TEST_F(QueryDrillAttributionsTest, RecordingTwiceKeepsOneRowAndItsCelebration) {
    const auto baseline = db_.write([](Connection& db) { return test::storeBaseline(db, "e", PatternType::key, 0.8); });
    EXPECT_EQ(db_.read([](Connection& db) { return drill_attribution_queries::fetchUnattributedBaselines(db); }).size(),
              1u);
    const auto first = attribute(baseline, 0.01, AttributionStatus::noChange);
    db_.write([&](Connection& db) { db.run("UPDATE drill_attributions SET celebrated_at = 42 WHERE id = ?", *first.id); });
    db_.write([&](Connection& db) {
        drill_attribution_queries::recordDrillAttribution(db, baseline, 0.9, 0.1, 7, 900, AttributionStatus::improved);
        DrillBaseline unsaved = baseline;
        unsaved.id.reset();
        drill_attribution_queries::recordDrillAttribution(db, unsaved, 0.9, 0.1, 7, 900, AttributionStatus::improved);
    });
    EXPECT_EQ(db_.read([](Connection& db) { return countRecords<DrillAttribution>(db); }), 1);
    const auto second = attribution(*baseline.id);
    EXPECT_EQ(second.id, first.id);
    EXPECT_DOUBLE_EQ(second.currentValue, 0.9);
    EXPECT_DOUBLE_EQ(second.baselineValue, 0.8);
    EXPECT_EQ(second.occurrencesCounted, 7);
    EXPECT_EQ(second.computedAt, 900);
    EXPECT_EQ(second.status, AttributionStatus::improved);
    EXPECT_EQ(second.celebratedAt, std::optional<std::int64_t>(42));
    EXPECT_TRUE(
        db_.read([](Connection& db) { return drill_attribution_queries::fetchUnattributedBaselines(db); }).empty());
}

TEST_F(QueryDrillAttributionsTest, RefreshRewritesOnlyChangedOutcomes) {
    struct Case {
        const char* key;
        double storedImprovement;
        AttributionStatus storedStatus;
        double current;  // baseline 0.80
        bool written;
        AttributionStatus status;
    };
    const std::vector<Case> cases{
        {"a", 0.0, AttributionStatus::noChange, 0.815, true, AttributionStatus::noChange},   // moved, still below
        {"b", 0.0, AttributionStatus::noChange, 0.83, true, AttributionStatus::improved},    // crosses 0.02
        {"c", 0.05, AttributionStatus::improved, 0.8505, false, AttributionStatus::improved},  // within 0.001
        {"d", 0.05, AttributionStatus::improved, 0.852, true, AttributionStatus::improved},    // moved more
        {"f", 0.05, AttributionStatus::improved, 0.81, true, AttributionStatus::noChange},     // falls back
        {"g", 0.015, AttributionStatus::noChange, 0.8155, false, AttributionStatus::noChange},
    };
    std::vector<DrillAttribution> before;
    for (const auto& c : cases) {
        const auto baseline =
            db_.write([&](Connection& db) { return test::storeBaseline(db, c.key, PatternType::key, 0.8, 10); });
        before.push_back(attribute(baseline, c.storedImprovement, c.storedStatus));
        measureKey(c.key, c.current, 25);
    }
    // A pattern without statistics stays as it is.
    const auto unmeasured = attribute(
        db_.write([](Connection& db) { return test::storeBaseline(db, "z", PatternType::key, 0.8); }), 0.3,
        AttributionStatus::improved);

    drill_attribution_queries::refreshDrillAttributions(*db_.manager);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto after = attribution(before[i].drillBaselineId);
        EXPECT_EQ(after.status, c.status) << c.key;
        if (c.written) {
            EXPECT_NEAR(after.improvementPct, c.current - 0.8, 1e-9) << c.key;
            EXPECT_EQ(after.occurrencesCounted, 15) << c.key;
            EXPECT_GT(after.computedAt, 500) << c.key;
        } else {
            EXPECT_EQ(after.improvementPct, before[i].improvementPct) << c.key;
            EXPECT_EQ(after.computedAt, 500) << c.key;
        }
    }
    EXPECT_EQ(attribution(unmeasured.drillBaselineId).computedAt, 500);

    db_.manager->shutdown();
    EXPECT_THROW(drill_attribution_queries::refreshDrillAttributions(*db_.manager), DatabaseError);
}

TEST_F(QueryDrillAttributionsTest, LatestPerPatternIsTheNewestOfTheSource) {
    db_.write([](Connection& db) {
        const auto record = [&](const DrillBaseline& b, double computedAt) {
            drill_attribution_queries::recordDrillAttribution(db, b, 0.9, 0.1, 1, computedAt,
                                                              AttributionStatus::improved);
        };
        record(test::storeBaseline(db, "th", PatternType::bigram, 0.8), 100);
        record(test::storeBaseline(db, "th", PatternType::bigram, 0.8), 200);
        record(test::storeBaseline(db, "th", PatternType::bigram, 0.8, 0, "de"), 300);
        record(test::storeBaseline(db, "th", PatternType::key, 0.8), 50);
    });
    auto latest =
        db_.read([](Connection& db) { return drill_attribution_queries::fetchLatestDrillAttributions(db, "us"); });
    std::sort(latest.begin(), latest.end(),
              [](const DrillAttribution& a, const DrillAttribution& b) { return a.computedAt < b.computedAt; });
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].patternType, PatternType::key);
    EXPECT_EQ(latest[1].patternType, PatternType::bigram);
    EXPECT_EQ(latest[1].computedAt, 200);
    EXPECT_EQ(db_.read([](Connection& db) { return drill_attribution_queries::fetchLatestDrillAttributions(db, "de"); })
                  .at(0)
                  .computedAt,
              300);
}

}  // namespace
}  // namespace tarnwick
