#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "tests/support/Telemetry.hpp"
#include "words/WordReplayLifecycleService.hpp"
#include "words/WordReplayRecommendationEngine.hpp"

namespace tarnwick {
namespace {

namespace R = WordReplayRecommendationEngine;
namespace S = WordReplayLifecycleService;
using Word = problem_word_queries::ProblemWord;
using TrendSignal = word_history_queries::WordTrendSignal;

constexpr std::int64_t kNow = 1'000'000'000'000;
constexpr std::int64_t kDay = 86'400'000;

Word word(const std::string& text, double errorRate = 0.3, std::int64_t errors = 3, std::int64_t lastSeen = kNow) {
    return {text, "", errorRate, errors, lastSeen, 0, 0};
}

std::vector<std::string> names(const std::vector<R::RankedCandidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.word.finalWord);
    return out;
}

TEST(WordReplayRankingTest, ScoresByTheWeightedTerms) {
    const auto ranked = R::rankCandidates({word("alpha", 0.4, 4, kNow - kDay), word("Beta", 0.25, 2, kNow)},
                                          {{"alpha", {0.5, 0.4}}, {"beta", {0.25, 0.35}}}, {{"Beta", kNow - kDay}}, kNow);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_NEAR(ranked[0].score, 0.7557, 1e-4);
    EXPECT_NEAR(ranked[1].score, 0.3525, 1e-9);
    EXPECT_EQ(ranked[1].lastDrilledMs, kNow - kDay);

    // Recency ends at 7 days, the count term is full from 8 errors, trends move by 0.15 and -0.09.
    struct Case {
        Word w;
        std::optional<TrendSignal> trend;
        double score;
    };
    const Case cases[] = {
        {word("a", 0, 8, kNow - 7 * kDay), std::nullopt, 0.20 + 0.25},
        {word("b", 0, 0, kNow), TrendSignal{0.45, 0.30}, 0.10 + 0.25 + 0.15},
        {word("c", 0, 0, kNow), TrendSignal{0.30, 0.45}, 0.10 + 0.25 - 0.09},
        {word("d", 0, 0, kNow), TrendSignal{0.30, std::nullopt}, 0.10 + 0.25},
    };
    for (const auto& c : cases) {
        std::map<std::string, TrendSignal> trends;
        if (c.trend) trends[c.w.finalWord] = *c.trend;
        EXPECT_NEAR(R::rankCandidates({c.w}, trends, {}, kNow)[0].score, c.score, 1e-9) << c.w.finalWord;
    }
}

TEST(WordReplayRankingTest, TreatsScoresWithinTheToleranceAsEqualAndKeepsTheGivenOrder) {
    auto candidate = [](const std::string& name, double score, double errorRate, std::int64_t errors, std::int64_t seen) {
        return R::RankedCandidate{word(name, errorRate, errors, seen), std::nullopt, std::nullopt, score};
    };
    std::vector<R::RankedCandidate> items{
        candidate("low-rate", 0.50005, 0.2, 9, 9), candidate("high-rate", 0.5, 0.3, 1, 1),
        candidate("more-errors", 0.5, 0.2, 10, 1), candidate("later", 0.5, 0.2, 9, 10),
        candidate("twin", 0.5, 0.2, 9, 9), candidate("best", 0.6, 0, 0, 0),
    };
    R::stableMergeSort(items, R::ranksBefore);
    EXPECT_EQ(names(items),
              (std::vector<std::string>{"best", "high-rate", "more-errors", "later", "low-rate", "twin"}));
}

TEST(WordReplayRankingTest, ChoosesAnAnchorThatWasNotJustDrilledAndRepairsNovelty) {
    std::vector<Word> words;
    for (const char* w : {"one", "two", "three", "four", "five", "six", "seven"}) words.push_back(word(w));
    // Equal scores: the ranking keeps this order.
    const auto ranked = R::rankCandidates(words, {}, {}, kNow);

    // "one" led the two newest drills: the anchor moves on, "one" may still join.
    auto rotation = R::selectRotation(ranked, {"one", "one"}, {}, {}, kNow);
    EXPECT_EQ(names(rotation), (std::vector<std::string>{"two", "one", "three", "four", "five"}));
    // Drilled 4 hours ago exactly is not too soon; a millisecond later than that is.
    rotation = R::selectRotation(ranked, {"one"}, {}, {{"one", kNow - R::kAnchorSpacingMs}}, kNow);
    EXPECT_EQ(rotation.front().word.finalWord, "one");
    rotation = R::selectRotation(ranked, {}, {}, {{"one", kNow - R::kAnchorSpacingMs + 1}}, kNow);
    EXPECT_EQ(rotation.front().word.finalWord, "two");
    // Every word blocked: the top-ranked anchors all the same.
    std::map<std::string, std::int64_t> all;
    for (const auto& w : words) all[w.finalWord] = kNow - 1;
    EXPECT_EQ(R::selectRotation(ranked, {}, {}, all, kNow).front().word.finalWord, "one");

    // Five recent words and one fresh one: the fresh one replaces the last entry, the anchor stays.
    const std::set<std::string> recent{"one", "two", "three", "four", "five"};
    const auto five = R::rankCandidates({words.begin(), words.begin() + 6}, {}, {}, kNow);
    rotation = R::selectRotation(five, {}, recent, {}, kNow);
    EXPECT_EQ(names(rotation), (std::vector<std::string>{"one", "two", "three", "four", "six"}));
    EXPECT_EQ(R::novelCount(rotation, recent), 1u);
    const auto onlyRecent = R::rankCandidates({words.begin(), words.begin() + 5}, {}, {}, kNow);
    EXPECT_EQ(R::novelCount(R::selectRotation(onlyRecent, {}, recent, {}, kNow), recent), 0u);
    EXPECT_TRUE(R::selectRotation({}, {}, {}, {}, kNow).empty());
}

TEST(WordReplayRankingTest, BuildsTheDrillAndItsExplanation) {
    auto one = R::rankCandidates({word("their", 0.01)}, {}, {}, kNow);
    auto drill = R::makeDiagnosis(one);
    ASSERT_TRUE(drill);
    EXPECT_EQ(drill->target, "their");
    EXPECT_EQ(drill->explanation,
              "'their' is still weak in real typing. Rotating 1 high-priority words for relevant variation.");
    EXPECT_DOUBLE_EQ(drill->severity, 0.05);
    EXPECT_DOUBLE_EQ(drill->baselineAccuracy, 99.0);
    drill = R::makeDiagnosis(R::rankCandidates({word("a", 0.7), word("b", 0.7)}, {}, {}, kNow));
    EXPECT_EQ(drill->target, "a,b");
    EXPECT_DOUBLE_EQ(drill->severity, 1.0);
    EXPECT_NEAR(drill->baselineAccuracy, 30.0, 1e-9);
    EXPECT_FALSE(R::makeDiagnosis({}));

    const std::pair<TrendSignal, const char*> texts[] = {
        {{0.33, 0.30}, "'w' is regressing in real typing. Rotating 3 weak words to build transfer and variety."},
        {{0.30, 0.33}, "'w' is improving. Rotating 3 nearby weak words to keep progress moving."},
        {{0.30, 0.32}, "'w' is still weak in real typing. Rotating 3 high-priority words for relevant variation."},
        // A difference of 0.03 itself, with no rounding on the way.
        {{0.03, 0.0}, "'w' is regressing in real typing. Rotating 3 weak words to build transfer and variety."},
        {{0.0, 0.03}, "'w' is improving. Rotating 3 nearby weak words to keep progress moving."},
    };
    for (const auto& [trend, text] : texts) {
        EXPECT_EQ(R::rotationRationale({word("w"), trend, std::nullopt, 0}, 3), text);
    }
}

// A coordinator that plays back prepared sessions and records what it is told.
struct FakeCoordinator final : CurriculumSessionSource {
    std::vector<std::vector<PlannedStep>> sessions;  // each `session` call takes the next
    std::vector<StepOutcome> outcomes;
    bool advanceThrows = false;
    std::vector<PlannedStep> session(const std::string&, const std::optional<std::string>&) override {
        if (sessions.empty()) return {};
        auto next = sessions.front();
        sessions.erase(sessions.begin());
        return next;
    }
    std::optional<PlannedStep> advance(const std::string&, const StepOutcome& outcome,
                                       const std::optional<std::string>&) override {
        if (advanceThrows) throw std::runtime_error("database is locked");
        outcomes.push_back(outcome);
        return std::nullopt;
    }
};

PlannedStep step(std::int64_t id, const std::string& target, CurriculumRationale rationale = CurriculumRationale::highSeverity,
                 double lift = 1.0, DrillType type = DrillType::wordReplay) {
    PlannedStep s;
    s.id = id;
    s.target.value = target;
    s.rationale = rationale;
    s.projectedLiftWPM = lift;
    s.drillType = type;
    return s;
}

struct Planner {
    FakeCoordinator coordinator;
    WordReplayHistory history;
    std::optional<S::FallbackInputs> fallback;
    S::Sources sources() {
        S::Sources s;
        s.history = [this] { return history; };
        s.fallbackInputs = [this] { return fallback; };
        s.masteryEntity = [](const PlannedStep::Target&) { return 72.0; };
        s.coordinator = &coordinator;
        return s;
    }
    WordReplayPlan plan(std::optional<std::vector<PlannedStep>> steps) {
        return S::planDrill(sources(), "us", kNow, steps, std::nullopt);
    }
};

TEST(WordReplayPlanningTest, DerivesTheHistoryFromTheNewestSessions) {
    std::vector<DrillSession> sessions(7);
    const char* targets[] = {" Their , the", ", ,", "their", "from", "with", "only-sixth", "their"};
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        sessions[i].targets = targets[i];
        sessions[i].timestamp = i == 1 ? 0 : kNow - static_cast<std::int64_t>(i) * 1000;
    }
    const auto history = S::historyFromSessions(sessions);
    EXPECT_EQ(history.recentPrimaryWords,
              (std::vector<std::string>{"their", "their", "from", "with", "only-sixth", "their"}));
    EXPECT_EQ(history.recentWordSet, (std::set<std::string>{"their", "the", "from", "with"}));
    EXPECT_EQ(history.lastDrilledAtMs.at("their"), kNow);
    EXPECT_EQ(S::targetWords(" a,,B ,\n"), (std::vector<std::string>{"a", "b"}));
}

TEST(WordReplayPlanningTest, DecidesWhetherToSkipAPlannedStep) {
    WordReplayHistory history;
    history.recentPrimaryWords = {"again", "again", "once"};
    history.lastDrilledAtMs = {{"recent", kNow - S::kSpacingWindowMs + 1}, {"spaced", kNow - S::kSpacingWindowMs},
                               {"again", kNow - kDay}};
    struct Case {
        PlannedStep step;
        std::optional<PlannerSkipReason> reason;
    };
    const Case cases[] = {
        {step(1, "Again"), PlannerSkipReason::consecutive},
        {step(1, "once"), std::nullopt},
        {step(1, "recent"), PlannerSkipReason::spacing},
        {step(1, "spaced"), std::nullopt},
        {step(1, "spaced", CurriculumRationale::highSeverity, 0.2), PlannerSkipReason::lowLift},
        {step(1, "spaced", CurriculumRationale::spacingDue, 0.1), std::nullopt},
        {step(1, "recent", CurriculumRationale::spacingDue, 0.1), PlannerSkipReason::spacing},
        {step(1, "again", CurriculumRationale::transferFollowUp, 0.0), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::plannerSkipReason(c.step, history, kNow), c.reason) << c.step.target.value;
    }
}

TEST(WordReplayPlanningTest, AcceptsTheFirstUsableStepWithItsBaseline) {
    Planner p;
    p.history.recentWordSet = {"their"};
    const auto plan = p.plan(std::vector{step(1, "to"), step(2, "speed", CurriculumRationale::highSeverity, 1, DrillType::keyFocus),
                                         step(3, "their", CurriculumRationale::regressionDetected)});
    EXPECT_EQ(plan.source, WordReplayPlan::Source::planner);
    ASSERT_EQ(plan.diagnoses.size(), 1u);
    EXPECT_EQ(plan.diagnoses[0].target, "their");
    EXPECT_EQ(plan.diagnoses[0].plannedStepId, 3);
    EXPECT_EQ(plan.diagnoses[0].baselineAccuracy, 72.0);
    EXPECT_EQ(plan.diagnoses[0].explanation, "Your accuracy on 'their' has been slipping lately");
    EXPECT_EQ(plan.skippedPlannerSteps, 0);
    EXPECT_EQ(plan.repeatRate, 1);
    EXPECT_EQ(plan.noveltyRate, 0);
}

TEST(WordReplayPlanningTest, ReportsThreeSkipsAndThenRotatesProblemWords) {
    Planner p;
    p.history.lastDrilledAtMs = {{"aaa", kNow - 1}, {"bbb", kNow - 1}, {"ccc", kNow - 1}, {"ddd", kNow - 1}};
    p.history.recentWordSet = {"from"};
    p.coordinator.sessions = {{step(2, "bbb"), step(3, "ccc")}, {step(3, "ccc"), step(4, "ddd")}, {step(4, "ddd")}};
    p.fallback = S::FallbackInputs{{word("their"), word("from"), word("which")}, {}, {}};
    const auto skipsBefore = test::telemetryCounter("training_word_replay.planner_skip|reason=spacing");
    const auto plan = p.plan(std::vector{step(1, "aaa"), step(2, "bbb")});
    EXPECT_EQ(plan.skippedPlannerSteps, 3);
    ASSERT_EQ(p.coordinator.outcomes.size(), 3u);
    EXPECT_EQ(p.coordinator.outcomes[2].stepId, 3);
    EXPECT_EQ(p.coordinator.outcomes[2].result, StepOutcome::Result::skipped);
    EXPECT_EQ(p.coordinator.outcomes[2].completedAtMs, kNow);
    EXPECT_EQ(test::telemetryCounter("training_word_replay.planner_skip|reason=spacing") - skipsBefore, 3);
    EXPECT_EQ(plan.source, WordReplayPlan::Source::fallback);
    ASSERT_EQ(plan.diagnoses.size(), 1u);
    EXPECT_EQ(plan.diagnoses[0].target, "their,from,which");
    EXPECT_NEAR(plan.noveltyRate, 2.0 / 3, 1e-12);
    EXPECT_NEAR(plan.repeatRate, 1.0 / 3, 1e-12);
    const auto events = PerformanceTelemetry::snapshot().events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().fields.at("noveltyRate"), "0.667");
    EXPECT_EQ(events.back().fields.at("repeatRate"), "0.333");
    EXPECT_EQ(events.back().fields.at("skippedPlannerSteps"), "3");
}

TEST(WordReplayPlanningTest, FallsBackWhenTheCurriculumFailsOrHasNothing) {
    Planner failing;
    failing.coordinator.advanceThrows = true;
    failing.history.recentPrimaryWords = {"aaa", "aaa"};
    auto plan = failing.plan(std::vector{step(1, "aaa")});
    EXPECT_EQ(plan.skippedPlannerSteps, 1);
    EXPECT_EQ(plan.source, WordReplayPlan::Source::none);

    Planner empty;
    const auto sourceBefore = test::telemetryCounter("training_word_replay.source|source=none");
    const auto skippedBefore = test::telemetryCounter("training_word_replay.planner_skipped_steps");
    plan = empty.plan(std::nullopt);  // asks the coordinator, which has no session
    EXPECT_EQ(plan.source, WordReplayPlan::Source::none);
    EXPECT_TRUE(plan.diagnoses.empty());
    EXPECT_EQ(plan.skippedPlannerSteps, 0);
    EXPECT_EQ(plan.noveltyRate, 0);
    EXPECT_EQ(plan.repeatRate, 0);
    EXPECT_EQ(test::telemetryCounter("training_word_replay.source|source=none") - sourceBefore, 1);
    EXPECT_EQ(test::telemetryCounter("training_word_replay.planner_skipped_steps"), skippedBefore);
}

}  // namespace
}  // namespace tarnwick
