#include <gtest/gtest.h>

#include "tests/support/InsightDatabaseSupport.hpp"
#include "diagnosis/BottleneckEngine.hpp"

namespace tarnwick {
namespace {

using BottleneckEngine::Candidate;
constexpr const char* kSource = "com.apple.keylayout.US";

TEST(BottleneckRanking, TiersByPositionThenByExcess) {
    struct Case {
        std::string target;
        double excess;
        ImpactTier tier;
    };
    // Ten targets, best first: 20% high, 40% moderate, the rest low, unless
    // the excess says otherwise.
    const std::vector<Case> cases = {
        {"a", 15, ImpactTier::low},       {"b", 50, ImpactTier::high},      {"c", 50, ImpactTier::moderate},
        {"d", 50, ImpactTier::moderate},  {"e", 50, ImpactTier::moderate},  {"f", 50, ImpactTier::moderate},
        {"g", 50, ImpactTier::low},       {"h", 50, ImpactTier::low},       {"i", -30, ImpactTier::low},
        {"j", 90, ImpactTier::moderate},
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        candidates.push_back({cases[i].target, 100.0 - static_cast<double>(i), cases[i].excess, 10});
    }
    candidates.push_back({"b", 1.0, 500, 10});  // a weaker duplicate: merged away
    const auto results = BottleneckEngine::impactResults(candidates, TrainingRegime::outerLoopTraining, 100);
    ASSERT_EQ(results.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto& result = results.at(c.target);
        EXPECT_EQ(result.impactTier, c.tier);
        EXPECT_EQ(result.excessMs, c.excess);
        EXPECT_DOUBLE_EQ(result.wpmCostMs, c.excess * 0.1);
        EXPECT_EQ(result.impactReason, BottleneckEngine::impactReason(TrainingRegime::outerLoopTraining, c.tier));
    }
    EXPECT_EQ(results.at("b").impactReason, "Your slowest key in this phase, time loss compounds across words.");
    // Without keystrokes nothing has a cost.
    EXPECT_EQ(BottleneckEngine::impactResults(candidates, TrainingRegime::sportPolish, 0).at("b").wpmCostMs, 0.0);
}

TEST(BottleneckRanking, PathologyRollUpConfidenceCapAndOrder) {
    struct Case {
        std::int64_t count;
        std::optional<double> confidence;  // none: dropped
        bool tentative;
    };
    for (const Case& c : std::vector<Case>{{124, std::nullopt, true}, {125, 0.3, true}, {200, 0.6, false},
                                           {1000, 0.95, false}}) {
        SCOPED_TRACE(c.count);
        const std::map<std::string, ImpactResult> ranking = {{"th", {2.0, 40, ImpactTier::high, ""}}};
        const std::vector<BottleneckEngine::PathologyTransitionRow> rows = {
            {"th", PathologyClass::sfb, c.count, 100.0 * static_cast<double>(c.count), 0, c.count, 1}};
        const auto impacts = BottleneckEngine::rollUpPathologies(ranking, rows, {}, kSource, 60);
        if (!c.confidence) {
            EXPECT_TRUE(impacts.empty());
            continue;
        }
        ASSERT_EQ(impacts.size(), 1u);
        EXPECT_NEAR(impacts[0].confidence, *c.confidence, 1e-9);
        EXPECT_EQ(impacts[0].tentative, c.tentative);
        EXPECT_DOUBLE_EQ(impacts[0].dragFraction, 0.02);  // 2 ms of every 100
        EXPECT_DOUBLE_EQ(impacts[0].wpmCost, 1.2);
        EXPECT_EQ(impacts[0].rank, 1);
    }

    // Key rows 60 ms over their plain baseline: capped at half the window;
    // equal costs order by raw value ("lsb" before "sfb").
    const std::vector<BottleneckEngine::PathologyKeyRow> keys = {
        {"a", PathologyClass::sfb, 200, 100.0 * 200, 200, 0, 40.0},
        {"b", PathologyClass::lsb, 200, 100.0 * 200, 200, 10, 40.0},
        {"c", PathologyClass::scissor, 200, 100.0 * 200, 200, 0, std::nullopt},  // unranked, no baseline
    };
    const auto impacts = BottleneckEngine::rollUpPathologies({}, {}, keys, kSource, 80);
    ASSERT_EQ(impacts.size(), 2u);
    EXPECT_EQ(impacts[0].pathologyClass, PathologyClass::lsb);
    EXPECT_EQ(impacts[1].pathologyClass, PathologyClass::sfb);
    EXPECT_DOUBLE_EQ(impacts[0].dragFraction, 0.5);
    EXPECT_DOUBLE_EQ(impacts[0].wpmCost, 40.0);
    EXPECT_EQ(impacts[1].rank, 2);
    EXPECT_DOUBLE_EQ(impacts[1].dragFraction, 0.5);
    // 10 errors of 600 presses, all lsb's.
    EXPECT_NEAR(impacts[0].accuracyDragPct, 100.0 * 10 / 600, 1e-9);
    EXPECT_EQ(impacts[1].accuracyDragPct, 0.0);
}

class BottleneckEngineDatabaseTest : public ::testing::Test {
protected:
    // Pairs "a"+"b".."a"+<count letters>, each typed `total` times with a
    // flight spread growing with its index.
    void addPairs(int count, int first = 0, std::int64_t total = 40) {
        database.write([&](Connection& db) {
            for (int i = first; i < first + count; ++i) {
                const double mean = 100.0;
                const double spread = 5.0 * (i + 1);
                db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                       "error_rate, sum_flight_ms, sum_squared_flight_ms, flight_count, ema_flight_ms) "
                       "VALUES ('a', ?, ?, ?, 0, 0, ?, ?, ?, ?)",
                       std::string(1, static_cast<char>('b' + i)), kSource, total, mean * static_cast<double>(total),
                       (mean * mean + spread * spread) * static_cast<double>(total), total, 150.0 + i);
            }
        });
    }
    void addKeys(int count, int first = 0) {
        database.write([&](Connection& db) {
            for (int i = first; i < first + count; ++i) {
                db.run("INSERT INTO key_stats_v2 (key_char, total_presses, correct_presses, keycode, input_source_id, "
                       "modifier_flags, sum_flight_ms, flight_count) VALUES (?, 50, 50, ?, ?, 0, ?, 50)",
                       std::string(1, static_cast<char>('k' + i)), 40 + i, kSource, 50.0 * (200.0 + 10.0 * i));
            }
        });
    }

    test::InsightDatabase database;
};

TEST_F(BottleneckEngineDatabaseTest, NeedsFifteenPairsAndARegime) {
    addPairs(14);
    EXPECT_TRUE(BottleneckEngine::rankBottlenecks(kSource, TrainingRegime::motorConsolidation, *database.manager).empty());
    addPairs(1, 14);
    const auto ranking = BottleneckEngine::rankBottlenecks(kSource, TrainingRegime::motorConsolidation, *database.manager);
    ASSERT_EQ(ranking.size(), 15u);
    // The widest spread ranks first.
    EXPECT_EQ(ranking.at("ap").impactTier, ImpactTier::high);
    EXPECT_NEAR(ranking.at("ap").excessMs, 75.0, 1e-6);
    EXPECT_EQ(ranking.at("ab").impactTier, ImpactTier::low);
    EXPECT_TRUE(BottleneckEngine::rankBottlenecks(kSource, std::nullopt, *database.manager).empty());
    EXPECT_TRUE(BottleneckEngine::pathologyImpacts(kSource, std::nullopt, *database.manager, 60).empty());
}

TEST_F(BottleneckEngineDatabaseTest, OuterLoopFallsBackToPairsWithFewerThanFiveKeys) {
    addPairs(15);
    addKeys(4);
    auto ranking = BottleneckEngine::rankBottlenecks(kSource, TrainingRegime::outerLoopTraining, *database.manager);
    ASSERT_EQ(ranking.size(), 15u);
    EXPECT_EQ(ranking.count("ab"), 1u);
    EXPECT_EQ(ranking.at("ap").impactReason,
              BottleneckEngine::impactReason(TrainingRegime::outerLoopTraining, ranking.at("ap").impactTier));
    addKeys(1, 4);
    ranking = BottleneckEngine::rankBottlenecks(kSource, TrainingRegime::outerLoopTraining, *database.manager);
    ASSERT_EQ(ranking.size(), 5u);
    EXPECT_NEAR(ranking.at("o").excessMs, 40.0, 1e-9);  // 240 ms against the 200 ms default
}

TEST_F(BottleneckEngineDatabaseTest, MotorRoleRowsMatchTheKeyLiterally) {
    database.write([](Connection& db) {
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"e", "e"}, {"r", "e"}, {"e", "d"}}) {
            db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                   "error_rate, pathology_class) VALUES (?, ?, ?, 10, 1, 0.1, 'sfb')",
                   from, to, std::string(kSource));
        }
        db.run("INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count, last_observation_ms, "
               "pathology_class) VALUES (?, 'ere', 8, 2, 0, 'sfs'), (?, 'abc', 8, 2, 0, 'redirect'), "
               "(?, 'eve', 7, 2, 0, 'sfs')",
               std::string(kSource), std::string(kSource), std::string(kSource));
    });
    const auto rows = database.read(
        [](Connection& db) { return BottleneckEngine::motorRoleRows(db, kSource, "e"); });
    std::vector<std::string> seen;
    for (const auto& row : rows) {
        seen.push_back(row.otherChar + "|" + row.fromChar.value_or("-") + row.toChar.value_or("-") + "|" +
                       row.trigram.value_or("-"));
    }
    std::sort(seen.begin(), seen.end());
    // The doubled pair comes in but not out; "eve" is too rare.
    EXPECT_EQ(seen, (std::vector<std::string>{"d|ed|-", "e|--|ere", "e|ee|-", "r|re|-"}));
    for (const std::string key : {"%", "_", "\\"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(database.read([&](Connection& db) { return BottleneckEngine::motorRoleRows(db, kSource, key); })
                        .empty());
    }
}

}  // namespace
}  // namespace tarnwick
