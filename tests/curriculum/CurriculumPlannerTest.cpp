#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "curriculum/CurriculumPlanner.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/db/Statement.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using Type = MasteryTarget::EntityType;
constexpr std::int64_t kNow = 1'750'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

MasteryEntity entity(std::string value, Type type = Type::word) {
    MasteryEntity e;
    e.target = {std::move(value), type};
    e.masteryScore = 0.5;
    e.recentMastery = 0.5;
    e.frequencyWeightNorm = 1;
    e.passiveObservationCount = 100;
    e.firstObservedMs = kNow - 30 * kDay;
    e.totalObservations = 50;
    return e;
}

struct CapturingLogger final : StarvationLogging {
    std::vector<StarvationTally> reports;
    void report(const StarvationTally& tally) override { reports.push_back(tally); }
};

class CurriculumPlannerTest : public ::testing::Test {
protected:
    CurriculumPlanner planner(std::int64_t now = kNow, std::string source = "us") {
        CurriculumPlanner::Dependencies deps;
        deps.db = db.manager.get();
        deps.priorityCandidates = [this](std::int64_t limit, const std::string&, std::int64_t, DatabaseManager*) {
            limits.push_back(limit);
            if (candidateSource) return candidateSource(limit);
            std::vector<MasteryEntity> out(candidates.begin(),
                                           candidates.begin() + std::min<std::int64_t>(limit, std::ssize(candidates)));
            return out;
        };
        deps.masteryEntities = [this](const std::vector<MasteryTarget>&, const std::string&, std::int64_t,
                                      DatabaseManager*) { return entities; };
        deps.hasCorpusWords = [this](const std::string& pair) { return !uncoveredPairs.contains(pair); };
        deps.nowProvider = [now] { return now; };
        deps.inputSourceId = std::move(source);
        deps.enabledEmissionTypes = {DrillType::wordReplay, DrillType::keyFocus, DrillType::bigramFlow,
                                     DrillType::trigramFlow};
        deps.starvationLogger = logger;
        return CurriculumPlanner(std::move(deps));
    }

    std::int64_t count(const std::string& sql) {
        return db.read([&](Connection& c) { return *c.fetchOne<std::int64_t>(sql); });
    }

    test::InsightDatabase db;
    std::vector<MasteryEntity> candidates;
    std::function<std::vector<MasteryEntity>(std::int64_t)> candidateSource;
    std::unordered_map<MasteryTarget, MasteryEntity> entities;
    std::set<std::string> uncoveredPairs;
    std::vector<std::int64_t> limits;
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
};

// --- planning runs

TEST_F(CurriculumPlannerTest, ASessionIsStoredWithOrdinalsInStepOrderAndAdvancedToItsEnd) {
    // "alpha" right after "bravo" breaks the variety rule; the rest fill five steps.
    candidates = {entity("bravo"), entity("alpha"), entity("e", Type::key), entity("th", Type::bigram),
                  entity("ing", Type::trigram), entity("charlie")};
    candidates[0].transferGapValue = 0.4;  // transferFollowUp sorts first
    auto p = planner();
    const auto steps = p.currentSession(std::nullopt, std::nullopt);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].target.value, "bravo");
    EXPECT_EQ(steps[0].rationale, CurriculumRationale::transferFollowUp);
    EXPECT_EQ(steps[1].target.value, "th");  // equal scores: kind name, then text
    EXPECT_EQ(steps[2].target.value, "e");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].ordinal, static_cast<int>(i));
        if (i > 0) {
            EXPECT_NE(steps[i].drillType, steps[i - 1].drillType) << i;  // interleaved
        }
    }
    EXPECT_EQ(steps[0].expectedTransferWindowMs, 1'209'600'000);
    ASSERT_TRUE(steps[0].planItemRationale);
    EXPECT_EQ(count("SELECT step_count FROM curriculum_sessions"), 5);

    // Reused while open; reread steps equal the stored ones.
    EXPECT_EQ(p.currentSession(std::nullopt, std::nullopt), steps);

    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const auto next = p.advance(steps[i].id, StepOutcome::Result::completed, kNow + 10);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->id, steps[i + 1].id);
    }
    EXPECT_FALSE(p.advance(steps.back().id, StepOutcome::Result::skipped, kNow + 99));
    EXPECT_EQ(count("SELECT completed_at_ms FROM curriculum_sessions"), kNow + 99);
    // A second advance of a done step changes nothing.
    EXPECT_FALSE(p.advance(steps.back().id, StepOutcome::Result::abandoned, kNow + 500));
    EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_steps WHERE outcome = 'skipped'"), 1);
    EXPECT_FALSE(p.activeSession());
}

// A target typed in the last 14 days without a single miss shows no weakness:
// it is not ranked, unless a review or a transfer follow-up of it is due.
TEST_F(CurriculumPlannerTest, ATargetWithoutAMissIsNotRanked) {
    struct Case {
        const char* name;
        std::int64_t occurrences;
        double errorRate;
        bool spacingDue;
        bool ranked;
    } const cases[] = {
        {"typed 68 times, no miss", 68, 0, false, false},
        {"one miss", 68, 1.0 / 68, false, true},
        {"not typed lately", 0, 0, false, true},
        {"review due", 68, 0, true, true},
    };
    for (const auto& c : cases) {
        auto pair = entity("tt", Type::bigram);
        pair.occurrences14d = c.occurrences;
        pair.errorRate14d = c.errorRate;
        if (c.spacingDue) {
            pair.spacingIntervalIndex = 1;
            pair.nextSpacingDueMs = kNow - kDay;
        }
        auto key = entity("e", Type::key);
        key.occurrences14d = 40;
        key.errorRate14d = 0.1;
        candidates = {pair, key};
        std::vector<std::string> ranked;
        for (const auto& step : planner().planSession(std::nullopt, std::nullopt)) ranked.push_back(step.target.value);
        EXPECT_EQ(std::count(ranked.begin(), ranked.end(), "tt"), c.ranked ? 1 : 0) << c.name;
        EXPECT_EQ(std::count(ranked.begin(), ranked.end(), "e"), 1) << c.name;
        db.write([](Connection& connection) { connection.execute("DELETE FROM curriculum_steps; DELETE FROM curriculum_sessions"); });
    }
}

TEST_F(CurriculumPlannerTest, AnOpenSessionIsReusedOrReplannedByAgeAndWhatIsLeft) {
    struct Case {
        const char* name;
        std::int64_t age;
        bool storedEmpty;
        bool graduateRemainder;
        bool replanned;
    };
    const Case cases[] = {
        {"exactly 6 h", 21'600'000, false, false, false},
        {"6 h and 1 ms", 21'600'001, false, false, true},
        {"empty at 10 min", 600'000, true, false, false},
        {"empty at 30 min and 1 ms", 1'800'001, true, false, true},
        {"graduated remainder", 1000, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.write([](Connection& w) {
            w.execute("DELETE FROM curriculum_steps; DELETE FROM curriculum_sessions; DELETE FROM user_word_mastery;");
        });
        candidates = c.storedEmpty ? std::vector<MasteryEntity>{} : std::vector<MasteryEntity>{entity("gamma")};
        const auto first = planner(kNow).currentSession(std::nullopt, std::nullopt);
        if (c.graduateRemainder) {
            db.write([](Connection& w) {
                w.run("INSERT INTO user_word_mastery (word, graduated_at_ms) VALUES ('gamma', ?)", kNow);
            });
        }
        candidates = {entity("delta")};
        const auto later = planner(kNow + c.age).currentSession(std::nullopt, std::nullopt);
        EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions"), c.replanned ? 2 : 1);
        if (c.replanned) {
            ASSERT_EQ(later.size(), 1u);
            EXPECT_EQ(later[0].target.value, "delta");
            EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions WHERE completed_at_ms IS NULL"), 1);
        } else {
            EXPECT_EQ(later, first);
        }
    }
}

// A stale session ends in the write that stores its successor: those watching
// the sessions see one change. A plan that fails still ends it.
TEST_F(CurriculumPlannerTest, AStaleSessionIsClosedInTheWriteThatStoresItsSuccessor) {
    class CommitCounter final : public TransactionObserver {
    public:
        void databaseDidCommit(const TableSet& tables) override {
            if (tables.contains("curriculum_sessions")) ++commits;
        }
        void databaseWillStopObservations() override {}
        std::atomic<int> commits{0};
    };
    candidates = {entity("gamma")};
    planner(kNow).currentSession(std::nullopt, std::nullopt);
    const auto observer = std::make_shared<CommitCounter>();
    db.manager->requireWriter()->addTransactionObserver(observer);

    candidates = {entity("delta")};
    const auto later = kNow + 21'600'001;
    ASSERT_EQ(planner(later).currentSession(std::nullopt, std::nullopt).size(), 1u);
    EXPECT_EQ(observer->commits.load(), 1);
    EXPECT_EQ(count("SELECT completed_at_ms FROM curriculum_sessions WHERE id = 1"), later);
    EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions WHERE completed_at_ms IS NULL"), 1);

    candidateSource = [](std::int64_t) -> std::vector<MasteryEntity> { throw std::runtime_error("ranking failed"); };
    const auto failing = later + 21'600'001;
    EXPECT_THROW(planner(failing).currentSession(std::nullopt, std::nullopt), std::runtime_error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions"), 2);
    EXPECT_EQ(count("SELECT completed_at_ms FROM curriculum_sessions WHERE id = 2"), failing);
}

TEST_F(CurriculumPlannerTest, ASessionPlannedForAnotherInputSourceIsNotOpenForThisOne) {
    candidates = {entity("gamma")};
    const auto us = planner(kNow, "us").currentSession(std::nullopt, std::nullopt);
    ASSERT_EQ(us.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions WHERE input_source_id = 'us'"), 1);

    // The German planner sees no open session, plans its own and closes the US one.
    EXPECT_FALSE(planner(kNow + 10, "de").activeSession());
    candidates = {entity("delta")};
    const auto de = planner(kNow + 20, "de").currentSession(std::nullopt, std::nullopt);
    ASSERT_EQ(de.size(), 1u);
    EXPECT_EQ(de[0].target.value, "delta");
    EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions WHERE completed_at_ms IS NULL"), 1);
    EXPECT_EQ(count("SELECT completed_at_ms FROM curriculum_sessions WHERE input_source_id = 'us'"), kNow + 20);
    EXPECT_FALSE(planner(kNow + 30, "us").activeSession());
    // The US step of the closed session can no longer be done.
    EXPECT_FALSE(planner(kNow + 40, "us").advance(us[0].id, StepOutcome::Result::completed, kNow + 40));

    // A session stored before sessions knew their source is open for any.
    db.write([](Connection& w) { w.execute("UPDATE curriculum_sessions SET input_source_id = NULL"); });
    const auto legacy = planner(kNow + 50, "fr").activeSession();
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->steps, de);
}

TEST_F(CurriculumPlannerTest, CandidateFiltersCountTheirSkipsInTheStarvationReport) {
    const auto make = [](auto edit) {
        auto e = entity("sample");
        edit(e);
        return e;
    };
    struct Case {
        const char* name;
        MasteryEntity candidate;
        std::int64_t StarvationTally::*counter;
    };
    const Case cases[] = {
        {"two letters", make([](MasteryEntity& e) { e.target.value = "to"; }),
         &StarvationTally::skippedCandidateFor_shortWord},
        {"24 in 2.5 months", make([](MasteryEntity& e) {
             e.passiveObservationCount = 24;
             e.firstObservedMs = kNow - 75 * kDay;
         }),
         &StarvationTally::skippedCandidateFor_lowFrequency},
        {"9 since yesterday", make([](MasteryEntity& e) {
             e.passiveObservationCount = 9;
             e.firstObservedMs = kNow - kDay;
         }),
         &StarvationTally::skippedCandidateFor_lowFrequency},
        {"graduated", make([](MasteryEntity& e) { e.graduatedAtMs = kNow - 5; }),
         &StarvationTally::skippedCandidateFor_graduated},
        {"spacing not due", make([](MasteryEntity& e) {
             e.spacingIntervalIndex = 1;
             e.nextSpacingDueMs = kNow + kDay;
         }),
         &StarvationTally::skippedCandidateFor_spacingCooldown},
        {"thin bigram", make([](MasteryEntity& e) { e.target = {"qz", Type::bigram}; }),
         &StarvationTally::skippedCandidateFor_noCorpusWords},
    };
    uncoveredPairs = {"qz"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logger->reports.clear();
        candidates = {c.candidate, c.candidate};
        EXPECT_TRUE(planner().planSession(std::nullopt, std::nullopt).empty());
        ASSERT_EQ(logger->reports.size(), 1u);
        const auto& tally = logger->reports[0];
        EXPECT_EQ(tally.*(c.counter), 1);
        EXPECT_EQ(tally.skippedDuplicate, 1);
        EXPECT_TRUE(tally.rankerExhausted);
        EXPECT_EQ(tally.relaxedFilter, "none");
    }
    // 25 in 2.5 months passes; a transfer gap overrides the spacing interval.
    candidates = {make([](MasteryEntity& e) {
                      e.passiveObservationCount = 25;
                      e.firstObservedMs = kNow - 75 * kDay;
                  }),
                  make([](MasteryEntity& e) {
                      e.target.value = "gapped";
                      e.transferGapValue = 0.2;
                      e.spacingIntervalIndex = 1;
                      e.nextSpacingDueMs = kNow + kDay;
                  })};
    const auto steps = planner().planSession(std::nullopt, std::nullopt);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].target.value, "gapped");
    EXPECT_EQ(steps[0].rationale, CurriculumRationale::transferFollowUp);
    EXPECT_EQ(count("SELECT COUNT(*) FROM curriculum_sessions WHERE step_count = 0"), 6);
}

TEST_F(CurriculumPlannerTest, ThePoolGrowsWhileTheModelFillsItsLimitFromOneRanking) {
    // Always exactly `limit` candidates, of which only the first `usable` are usable.
    std::int64_t usable = 3;
    candidateSource = [&usable](std::int64_t limit) {
        std::vector<MasteryEntity> out;
        for (std::int64_t i = 0; i < limit; ++i) {
            const std::array<MasteryEntity, 3> kinds{entity("abc"), entity("x", Type::key),
                                                     entity("xyz", Type::trigram)};
            out.push_back(i < usable ? kinds[static_cast<std::size_t>(i)] : entity("rare" + std::to_string(i)));
            if (i >= usable) out.back().passiveObservationCount = 1;
        }
        return out;
    };
    // Pools of 20, 40, 80, 160 and 200, each the start of the one ranking of 200.
    EXPECT_EQ(planner().planSession(std::nullopt, std::nullopt).size(), 3u);
    EXPECT_EQ(limits, (std::vector<std::int64_t>{200}));

    usable = 0;
    limits.clear();
    EXPECT_TRUE(planner(kNow + kDay).planSession(std::nullopt, std::nullopt).empty());
    EXPECT_EQ(limits, (std::vector<std::int64_t>{200}));
    ASSERT_EQ(logger->reports.size(), 1u);
    EXPECT_EQ(logger->reports[0].poolGrowthIterations, 5);
    EXPECT_EQ(logger->reports[0].poolSizeFinal, 200);
    EXPECT_EQ(logger->reports[0].rankerReturnedCount, 200);
    EXPECT_FALSE(logger->reports[0].rankerExhausted);
}

TEST_F(CurriculumPlannerTest, RecentWordsAndVarietyAreRelaxedPassByPass) {
    candidates = {entity("alpha"), entity("bravo")};
    EXPECT_EQ(planner(kNow - 3'600'000).planSession(std::nullopt, std::nullopt).size(), 2u);
    // An hour later both words are recent and a word step was the last planned:
    // the recent-word rule, then the variety rule, is relaxed.
    EXPECT_EQ(planner().planSession(std::nullopt, std::nullopt).size(), 2u);
    EXPECT_TRUE(logger->reports.empty());

    candidates = {entity("alpha")};
    candidates[0].graduatedAtMs = kNow - 5;
    EXPECT_TRUE(planner().planSession(std::nullopt, std::nullopt).empty());
    ASSERT_EQ(logger->reports.size(), 1u);
    const auto& tally = logger->reports[0];
    EXPECT_TRUE(tally.relaxationRetryFired);
    EXPECT_EQ(tally.relaxedFilter, "recentWordCooldown");
    EXPECT_EQ(tally.skippedRecentWordCooldown_preRelaxation, 1);
    EXPECT_EQ(tally.skippedRecentWordCooldown, 0);
    EXPECT_EQ(tally.skippedCandidateFor_graduated, 1);
    EXPECT_EQ(tally.poolSizePass0, 20);
}

TEST_F(CurriculumPlannerTest, AnAbandonedStepIsNoRecentTargetAndAStepToDoIs) {
    db.write([](Connection& w) {
        w.execute("INSERT INTO curriculum_sessions (id, created_at_ms, step_count) VALUES (1, 0, 3)");
        w.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, exercise_format, "
              "rationale, severity_snapshot, expected_transfer_window_ms, created_at_ms, outcome) VALUES "
              "(1, 0, 'Alpha', 'word', 'wordReplay', 'flashCards', 'highSeverity', 0, 0, ?, NULL),"
              "(1, 1, 'Bravo', 'word', 'keyFocus', 'classic', 'highSeverity', 0, 0, ?, 'abandoned'),"
              "(1, 2, 'TH', 'bigram', 'bigramFlow', 'classic', 'highSeverity', 0, 0, ?, NULL)",
              kNow, kNow, kNow);
    });
    auto p = planner();
    EXPECT_EQ(p.recentWordTargets(kNow - kDay), (std::set<std::string>{"alpha"}));
    EXPECT_EQ(p.recentDrillTypes(10), (std::vector<DrillType>{DrillType::wordReplay, DrillType::bigramFlow}));
    const auto nonWords = p.recentNonWordTargets(kNow - kDay, Type::word);
    EXPECT_EQ(nonWords.size(), 1u);
    EXPECT_TRUE(nonWords.contains(MasteryTarget{"th", Type::bigram}));
}

TEST_F(CurriculumPlannerTest, ReviewArcsAreDueBlockedOrNeither) {
    db.write([](Connection& w) {
        const auto add = [&](const char* target, std::int64_t step, std::optional<std::int64_t> due,
                             std::optional<std::int64_t> test, const char* source = "us") {
            w.run("INSERT INTO bottleneck_focus (target, target_type, impact_tier, regime, flagged_at_ms, status, "
                  "input_source_id, arc_step, arc_size, next_due_at_ms, transfer_test_id) VALUES (?, 'key', 'high', "
                  "'motorPolish', 0, 'active', ?, ?, 4, ?, ?)",
                  std::string(target), std::string(source), step, due, test);
        };
        add("A", 2, kNow - 3'600'000, std::nullopt);
        add("b", 2, kNow + kDay, std::nullopt);
        add("c", 2, std::nullopt, std::nullopt);
        add("d", 4, std::nullopt, 7);
        add("e", 4, std::nullopt, std::nullopt);
        add("f", 2, kNow - 1, std::nullopt, "de");
    });
    const auto arcs = planner().arcTargetState(kNow);
    EXPECT_EQ(arcs.due, (std::unordered_set<MasteryTarget>{{"a", Type::key}}));
    EXPECT_EQ(arcs.blocked, (std::unordered_set<MasteryTarget>{{"b", Type::key}, {"d", Type::key}}));
}

TEST_F(CurriculumPlannerTest, PaceComesFromTheLastTwoWeeksOfBursts) {
    EXPECT_DOUBLE_EQ(planner().liftContext(kNow).pace, 0.25);
    db.write([](Connection& w) {
        w.run("INSERT INTO typing_bursts (date, start_ts, end_ts, char_count, wpm, input_source_id) VALUES "
              "('d', ?, ?, 2000, 40, 'us'), ('d', ?, ?, 1000, 40, 'us'), ('d', ?, ?, 500, 40, 'us')",
              kNow - 700'000, kNow - 300'000, kNow - 200'000, kNow, kNow - 50, kNow - 50);
    });
    // 3500 chars over 600,000 ms: the burst without a duration adds characters only.
    EXPECT_DOUBLE_EQ(planner().liftContext(kNow).pace, 3.5 / 10.0);
}

TEST_F(CurriculumPlannerTest, StoredStepsDecodeLenientlyAndGetAnExplanationWhenMissing) {
    db.write([](Connection& w) {
        w.run("INSERT INTO curriculum_sessions (id, created_at_ms, step_count) VALUES (1, ?, 2)", kNow);
        w.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, exercise_format, "
              "rationale, severity_snapshot, expected_transfer_window_ms, created_at_ms) VALUES "
              "(1, 0, 'f', 'key', 'fingerDrill', NULL, 'odd', 0, 0, ?),"
              "(1, 1, 'zz', 'word', 'nonsense', NULL, 'odd', 0, 0, ?)",
              kNow, kNow);
    });
    auto e = entity("f", Type::key);
    e.errorRate14d = 0.5;
    e.occurrences14d = 14;
    entities = {{MasteryTarget{"f", Type::key}, e}};
    const auto open = planner().activeSession();
    ASSERT_TRUE(open);
    ASSERT_EQ(open->steps.size(), 2u);
    EXPECT_EQ(open->steps[0].exerciseFormat, DrillFormat::gauntlet);
    EXPECT_EQ(open->steps[0].rationale, CurriculumRationale::highSeverity);
    ASSERT_TRUE(open->steps[0].planItemRationale);
    EXPECT_EQ(open->steps[0].planItemRationale->plainLanguage, "you missed the f key 7 times in the last 2 weeks");
    EXPECT_EQ(open->steps[1].target.type, Type::word);
    EXPECT_EQ(open->steps[1].drillType, DrillType::wordReplay);
    EXPECT_EQ(open->steps[1].exerciseFormat, DrillFormat::flashCards);
    EXPECT_FALSE(open->steps[1].planItemRationale);
}

TEST_F(CurriculumPlannerTest, WithoutARunningDatabaseNothingIsPlannedOrWritten) {
    db.manager->shutdown();
    candidates = {entity("alpha")};
    auto p = planner();
    EXPECT_TRUE(p.currentSession(std::nullopt, std::nullopt).empty());
    EXPECT_FALSE(p.advance(1, StepOutcome::Result::completed, kNow));
    EXPECT_FALSE(p.activeSession());
}

// --- pure rules

TEST(CurriculumRulesTest, VarietyRuleAndInterleave) {
    using D = DrillType;
    EXPECT_TRUE(CurriculumPlanner::breaksVarietyRule(D::keyFocus, {D::wordReplay, D::keyFocus}));
    EXPECT_TRUE(CurriculumPlanner::breaksVarietyRule(
        D::bigramFlow, {D::bigramFlow, D::keyFocus, D::bigramFlow, D::wordReplay}));  // 3 of 5
    EXPECT_TRUE(CurriculumPlanner::breaksVarietyRule(D::bigramFlow, {D::bigramFlow, D::keyFocus}));  // 2 of 3
    EXPECT_FALSE(CurriculumPlanner::breaksVarietyRule(D::bigramFlow, {D::wordReplay, D::keyFocus, D::trigramFlow}));
    EXPECT_FALSE(CurriculumPlanner::breaksVarietyRule(D::keyFocus, {D::bigramFlow}));  // window of 2

    const auto draft = [](D type, std::string value) {
        PlannedStepDraft d;
        d.drillType = type;
        d.target.value = std::move(value);
        return d;
    };
    const auto out = CurriculumPlanner::interleaveByDrillType(
        {draft(D::keyFocus, "1"), draft(D::keyFocus, "2"), draft(D::bigramFlow, "3"), draft(D::keyFocus, "4")});
    std::vector<std::string> order;
    for (const auto& d : out) order.push_back(d.target.value);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "2", "4"}));
}

TEST(CurriculumRulesTest, StepOrderBreaksTiesByKindThenText) {
    PlannedStepDraft key, pair, spaced;
    key.target = {"a", Type::key};
    pair.target = {"th", Type::bigram};
    spaced.target = {"zz", Type::word};
    spaced.rationale = CurriculumRationale::spacingDue;
    std::vector<PlannedStepDraft> steps{key, pair, spaced};
    CurriculumPlanner::sortIntoStepOrder(steps);
    EXPECT_EQ(steps[0].target.value, "zz");
    EXPECT_EQ(steps[1].target.value, "th");
    EXPECT_EQ(steps[2].target.value, "a");
}

TEST(CurriculumRulesTest, DominantSkipReasonPrefersVarietyOnATie) {
    StarvationTally tally;
    EXPECT_EQ(dominantSkipReason(tally), DominantSkipReason::none);
    tally.skippedDuplicate = 9;
    EXPECT_EQ(dominantSkipReason(tally), DominantSkipReason::none);
    tally.skippedRecentWordCooldown = 3;
    tally.skippedVarietyRule = 3;
    EXPECT_EQ(dominantSkipReason(tally), DominantSkipReason::variety);
    EXPECT_EQ(relaxedFilterLabel({DominantSkipReason::variety, DominantSkipReason::recentWordCooldown}),
              "variety+recentWordCooldown");
    EXPECT_EQ(relaxedFilterLabel({}), "none");
}

TEST(CurriculumRulesTest, KeyFormatAndDampingFollowTheEntity) {
    auto key = entity("e", Type::key);
    key.totalObservations = 19;
    key.recentMastery = 0.5;
    EXPECT_EQ(CurriculumPlanner::exerciseFormat(DrillType::keyFocus, key), DrillFormat::classic);
    key.totalObservations = 20;
    key.recentMastery = 0.92;
    EXPECT_EQ(CurriculumPlanner::exerciseFormat(DrillType::keyFocus, key), DrillFormat::gauntlet);
    key.recentMastery = 0.93;
    key.masteryScore = 0.95;
    EXPECT_EQ(CurriculumPlanner::exerciseFormat(DrillType::keyFocus, key), DrillFormat::classic);
    key.occurrences14d = 10;
    key.errorRate14d = 0.05;
    EXPECT_EQ(CurriculumPlanner::exerciseFormat(DrillType::keyFocus, key), DrillFormat::gauntlet);

    key.errorRate14d = 0.5;  // 5 expected errors: error-based severity
    CurriculumLiftContext context;
    const auto undamped = CurriculumPlanner::score(key, kNow, std::nullopt, std::nullopt, context, true);
    key.drillAttemptCount = 3;
    const auto damped = CurriculumPlanner::score(key, kNow, std::nullopt, std::nullopt, context, true);
    EXPECT_NEAR(damped.severity, 0.3 * undamped.severity, 1e-12);
    EXPECT_NEAR(damped.lift, 0.3 * undamped.lift, 1e-12);
    EXPECT_NEAR(undamped.lift, 0.25 * 3000.0 / 14000.0, 1e-12);  // 5 errors of 600 ms
}

}  // namespace
}  // namespace tarnwick
