#include <gtest/gtest.h>

#include "tests/coaching/CoachingTestHistory.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "coaching/pipeline/AnalysisOrchestrator.hpp"
#include "coaching/pipeline/SessionDetectors.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/InsightObservation.hpp"
#include "models/records/RecordMapping.hpp"
#include "shared/MonotonicClock.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {
namespace {

using test::FakeCoachingHistory;

// The trajectories read the latest drills whenever they were: a fixed instant.
constexpr std::int64_t kDrillsEndMs = 1'742'040'000'000;  // 2025-03-15 12:00 UTC

HesitationEvent pause(std::string key, int ms) { return HesitationEvent{std::move(key), ms, 0, std::nullopt}; }

KeyFinding keyFinding(std::string key, double errorRate, int total, double delayMs = 100) {
    return KeyFinding{std::move(key), 1, total, errorRate, delayMs};
}

BigramFinding pairFinding(std::string pair, double errorRate, int occurrences) {
    return BigramFinding{std::move(pair), 150, std::nullopt, errorRate, occurrences};
}

class SessionDetectorsTest : public ::testing::Test {
protected:
    CoachingReads reads(DatabaseManager* database = nullptr) { return CoachingReads{model, history, database}; }

    void storeDrill(std::int64_t timestamp, double accuracy) {
        db.write([&](Connection& c) {
            DrillSession session;
            session.timestamp = timestamp;
            session.drillType = "keyFocus";
            session.targets = "e";
            session.accuracyPct = accuracy;
            session.wpm = 50;
            insertRecord(c, session);
        });
    }
    void observeHesitation(const std::string& key, double signal, std::int64_t ageMs) {
        InsightObservation o;
        o.timestamp = currentTimeMs() - ageMs;  // the history's window ends at the real clock, read by the model
        o.drillType = "keyFocus";
        o.insightType = "hesitation";
        o.attributionTarget = key;
        o.factsJson = o.drillTypeAffinityJson = o.rankerRationaleJson = "{}";
        o.signal = signal;
        o.primaryOrSecondary = "primary";
        db.write([&](Connection& c) { insertRecord(c, o); });
    }

    test::InsightDatabase db;
    UserTypingModel model;
    FakeCoachingHistory history;
};

TEST_F(SessionDetectorsTest, HesitationFromTheLongestPauseWithItsHistory) {
    SessionFindings f;
    EXPECT_FALSE(detectHesitation(reads(db.manager.get()), f));

    f.hesitationEvents = {pause("E", 620), pause("e", 400), pause("t", 350)};
    const auto fresh = detectHesitation(reads(db.manager.get()), f);
    ASSERT_TRUE(fresh);
    const auto& facts = *fresh->facts.get<InsightFacts::Hesitation>();
    EXPECT_EQ(facts.keyName, "E");
    EXPECT_EQ(facts.eventCount, 2);
    EXPECT_EQ(facts.observationCount, 1);
    EXPECT_FALSE(facts.previousDelayMs || facts.pbDelayMs || facts.worstHistoricalDelayMs || facts.weeklyAvgDelayMs);
    EXPECT_DOUBLE_EQ(fresh->signal, 0.62);
    EXPECT_DOUBLE_EQ(fresh->confidence, 0.3);
    EXPECT_EQ(fresh->attributionTarget, (AttributionTarget{"e", MasteryTarget::EntityType::key}));
    EXPECT_EQ(fresh->drillTypeAffinity, (std::map<DrillType, double>{{DrillType::keyFocus, 1.5}}));

    // Stored pauses: the week's mean truncates (0.4567 s -> 456 ms); older ones count only in the range.
    observeHesitation("e", 0.9, 10 * test::kInsightDay);
    observeHesitation("e", 0.4567, 2 * test::kInsightHour);
    history.ranges["e"] = {0.4567, 0.9};
    history.counts["e"] = 4;
    f.hesitationEvents.resize(12, pause("x", 320));
    const auto known = detectHesitation(reads(db.manager.get()), f);
    const auto& k = *known->facts.get<InsightFacts::Hesitation>();
    EXPECT_EQ(k.previousDelayMs, 456);
    EXPECT_EQ(k.weeklyAvgDelayMs, 456);
    EXPECT_EQ(k.pbDelayMs, 456);
    EXPECT_EQ(k.worstHistoricalDelayMs, 900);
    EXPECT_EQ(k.observationCount, 5);
    EXPECT_DOUBLE_EQ(known->confidence, 1.0);

    // A closed database: the drill alone.
    db.manager->shutdown();
    history = {};
    const auto closed = detectHesitation(reads(db.manager.get()), f);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->facts.get<InsightFacts::Hesitation>()->observationCount, 1);
}

TEST_F(SessionDetectorsTest, FirstSessionGateAndKeys) {
    SessionFindings f;
    for (auto [number, expected] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {3, true}, {4, false}}) {
        f.sessionContext.sessionNumber = number;
        EXPECT_EQ(detectFirstSession(f).has_value(), expected) << number;
    }
    f.sessionContext.sessionNumber = 2;
    const auto bare = detectFirstSession(f);
    const auto& b = *bare->facts.get<InsightFacts::FirstSession>();
    EXPECT_FALSE(b.topHesitationKey || b.fastestKey || b.slowestKey);
    EXPECT_DOUBLE_EQ(bare->signal, 0.5);

    // A key never timed is neither fastest nor slowest.
    f.hesitationEvents = {pause("K", 700)};
    f.weakestKeys = {keyFinding("a", 0.5, 4, 120), keyFinding("s", 0.4, 4, 300), keyFinding("d", 0.3, 4, 0)};
    const auto keyed = detectFirstSession(f);
    const auto& k = *keyed->facts.get<InsightFacts::FirstSession>();
    EXPECT_EQ(k.topHesitationKey, "K");
    EXPECT_EQ(k.slowestKey, "s");
    EXPECT_EQ(k.fastestKey, "a");
}

TEST_F(SessionDetectorsTest, MasteryDeltaChoiceGateAndFacts) {
    SessionFindings f;
    EXPECT_FALSE(detectPerKeyMasteryDelta(reads(), f));
    f.weakestKeys = {keyFinding("T", 0.10, 25)};
    EXPECT_FALSE(detectPerKeyMasteryDelta(reads(), f)) << "no mastery for the key";

    history.keyMastery["t"] = 0.60;
    history.counts["t"] = 3;
    const auto one = detectPerKeyMasteryDelta(reads(), f);
    ASSERT_TRUE(one);
    const auto& facts = *one->facts.get<InsightFacts::PerKeyMasteryDelta>();
    EXPECT_EQ(facts.target, "t");
    EXPECT_DOUBLE_EQ(facts.beforeScore, 0.6);
    EXPECT_DOUBLE_EQ(facts.afterScore, 0.9);
    EXPECT_NEAR(one->signal, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(one->confidence, 0.25);
    EXPECT_EQ(facts.sessionsSinceStart, 3);
    EXPECT_FALSE(facts.weeklyAvgScore || facts.pbScore || facts.consecutiveGainCount || facts.rankAmongPairs);
    EXPECT_EQ(one->attributionTarget, (AttributionTarget{"t", MasteryTarget::EntityType::key}));

    struct Case {
        double masteryA, masteryB;  // error rate 0 on both: after = 1
        const char* chosen;
    };
    for (const Case& c : std::vector<Case>{{1.0, 1.05, "b"}, {0.75, 1.25, "a"}, {0.971, 1.0, nullptr}, {0.97, 1.0, "a"}}) {
        history.keyMastery = {{"a", c.masteryA}, {"b", c.masteryB}};
        f.weakestKeys = {keyFinding("a", 0, 150), keyFinding("b", 0, 150)};
        const auto found = detectPerKeyMasteryDelta(reads(), f);
        ASSERT_EQ(found.has_value(), c.chosen != nullptr) << c.masteryA;
        if (c.chosen) {
            EXPECT_EQ(found->facts.get<InsightFacts::PerKeyMasteryDelta>()->target, c.chosen);
            EXPECT_DOUBLE_EQ(found->confidence, 1.0);
        }
    }
}

TEST_F(SessionDetectorsTest, KeyPairRankAmongTheDrillsPairs) {
    SessionFindings f;
    f.weakestBigrams = {pairFinding("th", 0.5, 10), pairFinding("he", 0, 10), pairFinding("in", 0, 10),
                        pairFinding("er", 0, 10), pairFinding("an", 0, 10)};
    history.pairMastery = {{"he", 0.9}, {"in", 0.9}, {"er", 0.9}, {"an", 0.9}};
    struct Case {
        double thMastery;
        std::optional<std::string> rank;
    };
    for (const Case& c : std::vector<Case>{{0.1, "weakest"}, {0.95, "strongest"}}) {
        history.pairMastery["th"] = c.thMastery;
        const auto found = detectPerBigramMasteryDelta(reads(), f);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->facts.get<InsightFacts::PerBigramMasteryDelta>()->rankAmongPairs, c.rank) << c.thMastery;
        EXPECT_EQ(found->attributionTarget, (AttributionTarget{"th", MasteryTarget::EntityType::bigram}));
    }
    // The chosen pair in the middle of five: no rank.
    f.weakestBigrams = {pairFinding("th", 0.5, 10), pairFinding("he", 0, 10), pairFinding("in", 0, 10),
                        pairFinding("er", 0.9, 10), pairFinding("an", 0.9, 10)};
    history.pairMastery = {{"th", 0.95}, {"he", 0.99}, {"in", 1.0}, {"er", 0.1}, {"an", 0.05}};
    const auto middle = detectPerBigramMasteryDelta(reads(), f);
    EXPECT_EQ(middle->facts.get<InsightFacts::PerBigramMasteryDelta>()->target, "th");
    EXPECT_FALSE(middle->facts.get<InsightFacts::PerBigramMasteryDelta>()->rankAmongPairs);
    // Two pairs with a mastery are too few to rank.
    history.pairMastery = {{"th", 0.1}, {"he", 0.9}};
    const auto two = detectPerBigramMasteryDelta(reads(), f);
    EXPECT_FALSE(two->facts.get<InsightFacts::PerBigramMasteryDelta>()->rankAmongPairs);
}

TEST_F(SessionDetectorsTest, TrajectoryFitsStoredAccuracy) {
    const std::int64_t start = kDrillsEndMs - 40 * test::kInsightDay;
    EXPECT_FALSE(detectTrajectory(reads(db.manager.get())));
    // 80, 85, 90 over 2.5 days: slope 5, two days.
    storeDrill(start, 80);
    storeDrill(start + test::kInsightDay, 85);
    storeDrill(start + 60 * test::kInsightHour, 90);
    history.untargeted = {0.2, 0.05};
    const auto climbing = detectTrajectory(reads(db.manager.get()));
    ASSERT_TRUE(climbing);
    const auto& facts = *climbing->facts.get<InsightFacts::Trajectory>();
    EXPECT_EQ(facts.direction, TrajectoryFacts::Direction::improving);
    EXPECT_EQ(facts.daysSpan, 2);
    EXPECT_EQ(facts.sessionsCount, 3);
    EXPECT_DOUBLE_EQ(facts.startScore, 80);
    EXPECT_DOUBLE_EQ(facts.endScore, 90);
    EXPECT_NEAR(climbing->signal, 0.1, 1e-12);
    EXPECT_NEAR(climbing->confidence, 2.0 / 14 * 0.3, 1e-12);
    EXPECT_FALSE(facts.isNewSteepest) << "0.2 in the history beats 0.1";
    history.untargeted = {0.05};
    EXPECT_TRUE(detectTrajectory(reads(db.manager.get()))->facts.get<InsightFacts::Trajectory>()->isNewSteepest);

    // The fit has no minimum steepness: a flat series is a plateau.
    struct Case {
        std::vector<double> y;
        TrajectoryFacts::Direction direction;
    };
    for (const Case& c : std::vector<Case>{{{90, 90, 90}, TrajectoryFacts::Direction::plateau},
                                           {{80, 80.5, 81}, TrajectoryFacts::Direction::plateau},
                                           {{90, 88, 85}, TrajectoryFacts::Direction::declining}}) {
        std::vector<DrillSessionRow> newestFirst;
        for (std::size_t i = 0; i < c.y.size(); ++i) {
            DrillSessionRow row;
            row.timestamp = start + static_cast<std::int64_t>(i) * 1000;
            row.accuracyPct = c.y[i];
            newestFirst.insert(newestFirst.begin(), row);
        }
        const auto fit = fitTrajectory(newestFirst);
        EXPECT_EQ(fit.direction, c.direction) << c.y[2];
        EXPECT_EQ(fit.daysSpan, 1);
    }
    EXPECT_FALSE(fitTrajectory({}).direction);
}

TEST_F(SessionDetectorsTest, ReversalNeedsTwoWeeksAndOpposedSlopes) {
    const std::int64_t start = kDrillsEndMs - 30 * test::kInsightDay;
    const std::vector<double> accuracies{60, 64, 68, 72, 76, 80, 79, 78, 77, 76};
    for (std::size_t i = 0; i < accuracies.size(); ++i) {
        storeDrill(start + static_cast<std::int64_t>(i) * 20 * test::kInsightDay / 9, accuracies[i]);
    }
    const auto flip = detectTrajectoryReversal(reads(db.manager.get()));
    ASSERT_TRUE(flip);
    const auto& facts = *flip->facts.get<InsightFacts::TrajectoryReversal>();
    EXPECT_EQ(facts.direction, TrajectoryReversalFacts::Direction::improvingToDecline);
    EXPECT_EQ(facts.daysBeforeFlip, 20);
    EXPECT_NEAR(flip->signal, (1.8787878787878789 + 1) / 10, 1e-9);
    EXPECT_DOUBLE_EQ(flip->confidence, 1.0);
    EXPECT_DOUBLE_EQ(leastSquaresSlope({76}), 0.0);
}

TEST(SessionDetectorsShortTest, ReversalWithinThirteenDaysIsNone) {
    test::InsightDatabase db;
    const UserTypingModel model;
    FakeCoachingHistory history;
    const std::int64_t start = kDrillsEndMs - 13 * test::kInsightDay;
    for (int i = 0; i < 6; ++i) {
        db.write([&](Connection& c) {
            DrillSession s;
            s.timestamp = start + i * test::kInsightDay * 2;
            s.drillType = "keyFocus";
            s.accuracyPct = i < 3 ? 60 + 5 * i : 80 - 5 * i;
            insertRecord(c, s);
        });
    }
    EXPECT_FALSE(detectTrajectoryReversal(CoachingReads{model, history, db.manager.get()}));
}

TEST(OrchestratorDetectorsTest, StreakCandidate) {
    const UserTypingModel model;
    FakeCoachingHistory history;
    const CoachingReads reads{model, history, nullptr};
    struct Case {
        std::int64_t days;
        std::optional<double> signal, confidence;
    };
    for (const Case& c : std::vector<Case>{{1, {}, {}}, {2, 0.2, 0.6666666666666666}, {3, 0.3, 1.0}, {12, 1.2, 1.0}}) {
        history.streak = c.days;
        const auto found = AnalysisOrchestrator::detectStreak(reads);
        ASSERT_EQ(found.has_value(), c.signal.has_value()) << c.days;
        if (!found) continue;
        EXPECT_DOUBLE_EQ(found->signal, *c.signal);
        EXPECT_DOUBLE_EQ(found->confidence, *c.confidence);
        EXPECT_EQ(found->facts.get<InsightFacts::Streak>()->count, c.days);
    }
}

TEST(OrchestratorDetectorsTest, StreakDaysCountBackFromToday) {
    test::ScopedInsightZone zone("UTC");
    struct Case {
        std::vector<std::string> days;  // newest first
        std::int64_t streak;
    };
    for (const auto& c : std::vector<Case>{
             {{"2023-11-14", "2023-11-13", "2023-11-11"}, 2},
             {{"2023-11-13", "2023-11-12"}, 0},                      // no drill today
             {{"2023-11-15", "2023-11-14", "2023-11-13"}, 2},        // a day after today is passed over
             {{"2023-11-14", "2023-11-13", "2023-10-31"}, 2},
             {{"2023-11-01", "2023-10-31", "2023-10-30"}, 0},
             {{}, 0},
         }) {
        EXPECT_EQ(consecutiveDaysEndingAt(c.days, "2023-11-14"), c.streak) << c.days.size();
    }
    EXPECT_EQ(consecutiveDaysEndingAt({"2024-03-01", "2024-02-29", "2024-02-28"}, "2024-03-01"), 3) << "leap day";
    EXPECT_EQ(consecutiveDaysEndingAt({"2024-01-01", "2023-12-31"}, "2024-01-01"), 2) << "new year";
}

TEST(OrchestratorDetectorsTest, AdviceLoopClosureComparesWithTheRecordedMastery) {
    const UserTypingModel model;
    FakeCoachingHistory history;
    const CoachingReads reads{model, history, nullptr};
    SessionFindings f;
    f.sessionContext.sessionNumber = 10;
    f.sessionContext.timestampMs = 100 * test::kInsightDay;
    auto row = [](std::string target, std::int64_t session, double before, std::int64_t ageHours,
                  std::string type = "perKeyMasteryDelta") {
        InsightObservationRow r;
        r.timestampMs = 100 * test::kInsightDay - ageHours * test::kInsightHour;
        r.insightTypeRaw = insightTypeRawFromStoredName(type);
        r.attributionTarget = std::move(target);
        r.signalAtObservation = 0.3;  // a delta, not a mastery
        r.sessionNumber = session;
        r.factsJson = before < 0 ? "{}" : "{\"target\":\"x\",\"beforeScore\":\"" + std::to_string(before) + "\"}";
        return r;
    };
    history.keyMastery = {{"t", 0.63}};
    history.pairMastery = {{"th", 0.80}};

    struct Case {
        std::vector<InsightObservationRow> rows;
        std::optional<std::string> target;
        double confidence = 0;
        std::int64_t days = 0;
    };
    const std::vector<Case> cases{
        {{row("t", 9, 0.50, 30)}, std::nullopt},                       // previous session: gap 1
        {{row("t", 8, 0.601, 30), row("th", 8, 0.77, 49)}, "th", 0.4, 2},  // 0.029 moves on; 0.03 qualifies
        {{row("t", 5, 0.60, 23)}, "t", 1.0, 1},
        {{row("t", 5, -1, 23, "hesitation")}, std::nullopt},            // no recorded mastery
    };
    for (const auto& c : cases) {
        history.targeted = c.rows;
        const auto found = AnalysisOrchestrator::detectAdviceLoopClosure(reads, f);
        ASSERT_EQ(found.has_value(), c.target.has_value());
        if (!found) continue;
        const auto& facts = *found->facts.get<InsightFacts::AdviceLoopClosure>();
        EXPECT_EQ(facts.targetKey, *c.target);
        EXPECT_EQ(facts.originalInsightType, InsightType::perKeyMasteryDelta);
        EXPECT_NEAR(facts.improvementPct, 3.0, 1e-6);
        EXPECT_EQ(facts.daysSinceAdvice, c.days);
        EXPECT_DOUBLE_EQ(found->confidence, c.confidence);
        EXPECT_EQ(found->attributionTarget->type,
                  c.target->size() == 1 ? MasteryTarget::EntityType::key : MasteryTarget::EntityType::bigram);
    }
}

}  // namespace
}  // namespace tarnwick
