#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "coaching/pipeline/AnalysisOrchestrator.hpp"
#include "insight_cards/InsightFacts.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/InsightObservation.hpp"
#include "models/records/RecordMapping.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/coaching/CoachingTestHistory.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

using AO = AnalysisOrchestrator;

InsightFacts factsFor(InsightType type) {
    switch (type) {
        case InsightType::streak: return StreakFacts{StreakFacts::StreakType::dailySessions, 3, std::nullopt};
        case InsightType::hesitation: return HesitationFacts{"e", 420, 2, 1, {}, {}, {}, {}, {}, {}};
        case InsightType::fatigue: return FatigueFacts{18, 9, 21, std::nullopt, std::nullopt, std::nullopt};
        case InsightType::trajectory:
            return TrajectoryFacts{TrajectoryFacts::Direction::improving, 5, 6, 80, 90, "accuracy", false, std::nullopt};
        default: return FirstSessionFacts{};
    }
}

InsightCandidate candidate(InsightType type, double signal = 0.5, std::optional<AttributionTarget> target = {}) {
    InsightCandidate c;
    c.type = type;
    c.facts = factsFor(type);
    c.signal = signal;
    c.confidence = 1;
    c.novelty = 1;
    c.attributionTarget = std::move(target);
    return c;
}

RankedInsight ranked(InsightType type, double score, std::optional<AttributionTarget> target = {}) {
    return RankedInsight{candidate(type, 0.5, std::move(target)), score};
}

std::size_t countEvent(const std::vector<std::string>& lines, std::string_view stage) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(stage) != std::string::npos;
    }));
}

DrillResult keyDrill(double accuracy = 90, double wpm = 40) {
    DrillResult result;
    result.drillType = DrillType::keyFocus;
    result.targets = {"e"};
    result.accuracy = accuracy;
    result.wpm = wpm;
    return result;
}

// Steps that succeed without touching a database, for one step at a time to fail.
AO::Dependencies quietSteps(std::vector<AO::DetectorSpec> detectors = {}) {
    auto deps = AO::Dependencies::standard({});
    deps.detectors = std::move(detectors);
    deps.fetchRecentObservations = [](DatabaseManager*, int) { return std::vector<InsightObservation>{}; };
    deps.writeObservation = [](const auto&, const auto&, const auto&, std::int64_t, DatabaseManager*) {};
    deps.sessionCount = [](const CoachingReads&) { return std::int64_t{7}; };
    deps.recentSessions = [](const CoachingReads&, int) { return std::vector<DrillSessionRow>{}; };
    deps.nowMs = [] { return std::int64_t{1'700'000'000'000}; };
    return deps;
}

AO::DetectorSpec fixed(InsightType type, int delayMs = 0, bool throws = false) {
    return {type, [type, delayMs, throws](const CoachingReads&, const SessionFindings&) -> std::optional<InsightCandidate> {
                // Shuffles the order the detectors finish in; the result must not depend on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                if (throws) throw std::runtime_error("detector failed");
                return candidate(type, 0.4 + 0.01 * rawValue(type));
            }};
}

class AnalysisOrchestratorTest : public ::testing::Test {
protected:
    CoachingReads reads(DatabaseManager* database = nullptr) { return CoachingReads{model, history, database}; }
    UserTypingModel model;
    test::FakeCoachingHistory history;
};

TEST_F(AnalysisOrchestratorTest, DetectorOrderSurvivesShuffledFinishingAndAFailure) {
    const test::LogRingMark mark;
    const auto found = AO::runDetectors({fixed(InsightType::hesitation, 60), fixed(InsightType::streak, 0, true),
                                         fixed(InsightType::trajectory, 30), fixed(InsightType::fatigue, 0)},
                                        reads(), SessionFindings{});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].type, InsightType::hesitation);
    EXPECT_EQ(found[1].type, InsightType::trajectory);
    EXPECT_EQ(found[2].type, InsightType::fatigue);
    EXPECT_EQ(countEvent(mark.linesSince(), "analysisorchestrator_stage_2_detector_failed"), 1u);
    EXPECT_TRUE(AO::runDetectors({}, reads(), SessionFindings{}).empty());
}

TEST_F(AnalysisOrchestratorTest, EachFailingStepGivesItsFallbackAndEvent) {
    struct Case {
        const char* stage;
        std::function<void(AO::Dependencies&)> breakStep;
        std::function<void(const AO::Analysis&)> check;
    };
    const auto fail = [](auto&&...) -> decltype(auto) { throw std::runtime_error("step failed"); };
    const std::vector<Case> cases{
        {"stage_1_findings_failed",
         [&](AO::Dependencies& d) { d.buildFindings = [&](const DrillResult&, const SessionContext&) -> SessionFindings { fail(); return {}; }; },
         [](const AO::Analysis& a) { EXPECT_EQ(a.report.sessionContext.sessionNumber, 7); }},
        {"stage_3_novelty_gate_failed",
         [&](AO::Dependencies& d) { d.fetchRecentObservations = [&](DatabaseManager*, int) -> std::vector<InsightObservation> { fail(); return {}; }; },
         [](const AO::Analysis& a) { EXPECT_EQ(a.report.primary.candidate.novelty, 1.0); }},
        {"stage_4_ranker_failed",
         [&](AO::Dependencies& d) {
             d.rank = [&](const auto&, DrillType, const auto&, double) -> std::vector<RankedInsight> { fail(); return {}; };
         },
         // The earlier detector's candidate, unscored.
         [](const AO::Analysis& a) {
             EXPECT_EQ(a.report.primary.candidate.type, InsightType::hesitation);
             EXPECT_EQ(a.report.primary.finalScore, 0.0);
         }},
        {"stage_5_report_assembly_failed",
         [&](AO::Dependencies& d) {
             d.assembleReport = [&](const auto&, const auto&, const auto&, CoachingMood) -> CoachingReport { fail(); return {}; };
         },
         [](const AO::Analysis& a) {
             EXPECT_TRUE(a.report.primary.candidate.facts.get<InsightFacts::FirstSession>());
             EXPECT_EQ(a.report.sessionOrdinal, 7);
             EXPECT_EQ(a.report.drillTarget, "e");
         }},
        {"stage_6_render_failed",
         [](AO::Dependencies& d) { d.render = [](const CoachingReport&) { return RenderedCoaching{"Nice.", "", " \n", "x"}; }; },
         [](const AO::Analysis& a) { EXPECT_EQ(a.rendered, AO::fallbackText()); }},
        {"stage_7_observation_write_failed",
         [&](AO::Dependencies& d) {
             d.writeObservation = [&](const auto&, const auto&, const auto&, std::int64_t, DatabaseManager*) { fail(); };
         },
         [](const AO::Analysis& a) { EXPECT_NE(a.rendered.headline, "Session complete."); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        auto deps = quietSteps({fixed(InsightType::hesitation), fixed(InsightType::streak)});
        c.breakStep(deps);
        const test::LogRingMark mark;
        const auto analysis = AO::analyzeSession(keyDrill(), reads(), true, deps);
        const auto lines = mark.linesSince();
        EXPECT_EQ(countEvent(lines, c.stage), 1u);
        // The fallback report names no insight the fragments know, so it renders as the fallback text too.
        const bool fallbackReport = std::string_view(c.stage) == "stage_5_report_assembly_failed";
        EXPECT_EQ(countEvent(lines, "analysis_orchestrator"), fallbackReport ? 2u : 1u);
        if (fallbackReport) {
            EXPECT_EQ(analysis.rendered, AO::fallbackText());
        }
        EXPECT_FALSE(analysis.rendered.headline.empty());
        c.check(analysis);
    }
}

// The session count and the recent drills only inform the analysis: a read
// of them that fails leaves the first session's number and a neutral mood,
// and one line naming the read.
TEST_F(AnalysisOrchestratorTest, AFailingCountOrHistoryReadLeavesItsDefaultAndATrace) {
    auto deps = quietSteps({fixed(InsightType::hesitation)});
    deps.sessionCount = [](const CoachingReads&) -> std::int64_t { throw std::runtime_error("count failed"); };
    deps.recentSessions = [](const CoachingReads&, int) -> std::vector<DrillSessionRow> {
        throw std::runtime_error("history failed");
    };
    const test::LogRingMark mark;
    const auto analysis = AO::analyzeSession(keyDrill(), reads(), true, deps);
    const auto lines = mark.linesSince();
    EXPECT_EQ(analysis.report.sessionContext.sessionNumber, 1);
    EXPECT_EQ(analysis.report.mood.value, 0.5);
    EXPECT_NE(analysis.rendered, AO::fallbackText());
    EXPECT_EQ(countEvent(lines, "label=analysis_orchestrator.session_count "), 1u);
    EXPECT_EQ(countEvent(lines, "label=analysis_orchestrator.recent_sessions "), 1u);
}

TEST_F(AnalysisOrchestratorTest, NoCandidatesRendersTheFallbackReport) {
    const test::LogRingMark mark;
    bool wrote = false;
    auto deps = quietSteps();
    deps.writeObservation = [&](const auto&, const auto&, const auto&, std::int64_t, DatabaseManager*) { wrote = true; };
    const auto analysis = AO::analyzeSession(keyDrill(), reads(), false, deps);
    EXPECT_EQ(countEvent(mark.linesSince(), "stage_5_report_assembly_failed"), 1u);
    EXPECT_FALSE(analysis.rendered.headline.empty());
    EXPECT_FALSE(wrote) << "the flag is unset";
}

TEST_F(AnalysisOrchestratorTest, NoiseMoodAndPreviousSession) {
    auto rows = [](std::vector<double> accuracies) {
        std::vector<DrillSessionRow> out;
        for (std::size_t i = 0; i < accuracies.size(); ++i) {
            DrillSessionRow row;
            row.id = static_cast<std::int64_t>(i + 1);
            row.timestamp = 1000 - static_cast<std::int64_t>(i);  // newest first
            row.accuracyPct = accuracies[i];
            row.wpm = 40;
            out.push_back(row);
        }
        return out;
    };
    EXPECT_EQ(AO::accuracyNoise(rows(std::vector<double>(19, 90))), 3.0);
    EXPECT_EQ(AO::accuracyNoise(rows(std::vector<double>(20, 90))), 0.5);
    std::vector<double> wild;
    for (int i = 0; i < 20; ++i) wild.push_back(i % 2 ? 0 : 100);
    EXPECT_EQ(AO::accuracyNoise(rows(wild)), 10.0);

    // The stored row of the drill itself is passed over.
    const auto previous = AO::previousSession(rows({90, 87}), keyDrill(90, 40));
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->accuracyPct, 87);
    EXPECT_FALSE(AO::previousSession(rows({90.005}), keyDrill(90, 40)));

    auto deps = quietSteps({fixed(InsightType::hesitation)});
    deps.recentSessions = [&](const CoachingReads&, int) { return rows({90, 87}); };
    const auto analysis = AO::analyzeSession(keyDrill(90, 40), reads(), false, deps);
    EXPECT_NEAR(analysis.report.mood.value, 1 / (1 + std::exp(-1.0)), 1e-12);  // about 0.73
}

TEST(ReportAssemblyTest, SecondaryPairing) {
    using E = MasteryTarget::EntityType;
    struct Case {
        RankedInsight first, second;
        bool pairs;
    };
    const std::vector<Case> cases{
        {ranked(InsightType::hesitation, 0.80, AttributionTarget{"e", E::key}), ranked(InsightType::fatigue, 0.66), true},
        {ranked(InsightType::hesitation, 0.80, AttributionTarget{"e", E::key}), ranked(InsightType::fatigue, 0.64), false},
        {ranked(InsightType::streak, 0.80), ranked(InsightType::fatigue, 0.80), false},
        {ranked(InsightType::hesitation, 0.8, AttributionTarget{"e", E::key}),
         ranked(InsightType::perKeyMasteryDelta, 0.8, AttributionTarget{"e", E::word}), true},
        {ranked(InsightType::fatigue, 0.8, AttributionTarget{"e", E::key}),
         ranked(InsightType::fatigue, 0.8, AttributionTarget{"t", E::key}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AO::canPairAsSecondary(c.first, c.second), c.pairs) << c.second.finalScore;
        SessionFindings f;
        const auto report = AO::assembleCoachingReport({c.first, c.second}, f, {}, CoachingMood{0.5});
        EXPECT_EQ(report.secondary.has_value(), c.pairs);
    }
    EXPECT_THROW(AO::assembleCoachingReport({}, SessionFindings{}, {}, CoachingMood{}), AO::NoRankedInsights);
}

TEST(ReportAssemblyTest, ContextTradeOffsAndTargets) {
    SessionFindings f;
    f.sessionContext.sessionNumber = 1;
    f.sessionContext.drillType = DrillType::keyFocus;
    f.sessionContext.targets = {" E"};
    auto tradeOff = candidate(InsightType::tradeOff);
    tradeOff.facts = TradeOffFacts{3, -4, TradeOffFacts::Direction::accuracyUpSpeedDown};
    const auto report = AO::assembleCoachingReport({ranked(InsightType::hesitation, 1)}, f,
                                                   {candidate(InsightType::streak), tradeOff, tradeOff}, CoachingMood{});
    EXPECT_EQ(report.reconciledTradeOffs.size(), 2u);
    EXPECT_TRUE(report.firstSession);
    EXPECT_EQ(report.sessionOrdinal, 1);
    EXPECT_EQ(report.drillTarget, " E");

    using E = MasteryTarget::EntityType;
    struct Case {
        DrillType type;
        std::string target;
        std::optional<AttributionTarget> expected;
    };
    const std::vector<Case> cases{
        {DrillType::bigramFlow, "T\xE2\x86\x92h", AttributionTarget{"th", E::bigram}},
        {DrillType::trigramFlow, " The", AttributionTarget{"the", E::trigram}},
        {DrillType::keyFocus, "  ", std::nullopt},
        {DrillType::contrast, "\xE2\x86\x92", std::nullopt},
        {DrillType::wordReplay, " Because", AttributionTarget{"because", E::word}},
    };
    for (const auto& c : cases) EXPECT_EQ(AO::drillAttributionTarget(c.type, {c.target}), c.expected) << c.target;
}

TEST(ReportAssemblyTest, AccuracyOnTheDrillsTarget) {
    using E = MasteryTarget::EntityType;
    SessionFindings f;
    for (int i = 0; i < 10; ++i) f.result.keystrokeLog.push_back(DrillKeystroke{i % 2 ? "E" : "x", "", i, 0, i != 1 && i != 3, std::nullopt});
    f.weakestKeys = {KeyFinding{"q", 1, 4, 0.25, 0}};
    f.result.wordAccuracies = std::map<std::string, double>{{"Over", 105}};
    struct Case {
        AttributionTarget target;
        std::optional<double> accuracy;
    };
    const std::vector<Case> cases{
        {{"e", E::key}, 0.6},       // five presses, two wrong
        {{"q", E::key}, 0.75},      // not typed: the weakest-keys finding
        {{"z", E::key}, std::nullopt},
        {{"xe", E::bigram}, 0.6},
        {{"over", E::word}, 1.0},   // 105 % clamps
        {{"xex", E::trigram}, 1.0},
        {{"abc", E::trigram}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = AO::drillTargetAccuracy(c.target, f);
        ASSERT_EQ(got.has_value(), c.accuracy.has_value()) << c.target.value;
        if (got) {
            EXPECT_NEAR(*got, *c.accuracy, 1e-12) << c.target.value;
        }
    }
}

// The whole run over the encrypted database, as the application runs it.
TEST(AnalysisOrchestratorDatabaseTest, ADrillGetsCoachingAndAClosedDatabaseOnlyLessOfIt) {
    test::InsightDatabase db;
    const UserTypingModel model;
    StoredCoachingHistory history(model, db.manager.get());
    // As the application runs it: the model reads the real clock, so the drills lie hours before it.
    const auto now = currentTimeMs();
    for (int i = 0; i < 3; ++i) {
        db.write([&](Connection& c) {
            DrillSession s;
            s.timestamp = now - (3 - i) * test::kInsightHour;
            s.drillType = "keyFocus";
            s.targets = "e";
            s.accuracyPct = 80 + 5 * i;
            s.wpm = 40;
            s.totalWords = 10;
            insertRecord(c, s);
        });
    }
    DrillResult result = keyDrill(90, 40);
    double t = 0;
    for (const char* key : {"t", "h", "e", " ", "t", "h", "e", " ", "e", "n", "d"}) {
        t += std::string(key) == "e" ? 0.6 : 0.15;
        result.keystrokeLog.push_back(DrillKeystroke{key, key, 0, t, std::string(key) != "n", std::nullopt});
    }
    const auto deps = AO::Dependencies::standard({std::nullopt, "us"});
    const auto analysis = AO::analyzeSession(result, CoachingReads{model, history, db.manager.get()}, true, deps);
    EXPECT_TRUE(AO::hasRenderableText(analysis.rendered));
    EXPECT_EQ(analysis.report.sessionOrdinal, 3);
    auto stored = db.read([](Connection& c) { return insight_state_queries::fetchRecentInsightObservations(c, 5); });
    // One row for the primary insight, a second only for a secondary one; both
    // carry the rendered texts, their facts and one rationale of the top three.
    ASSERT_EQ(stored.size(), analysis.report.secondary ? 2u : 1u);
    std::sort(stored.begin(), stored.end(),
              [](const InsightObservation& a, const InsightObservation& b) { return a.primaryOrSecondary < b.primaryOrSecondary; });
    const auto& primaryRow = stored.front();
    EXPECT_EQ(primaryRow.primaryOrSecondary, "primary");
    EXPECT_EQ(primaryRow.renderedHeadline, analysis.rendered.headline);
    EXPECT_EQ(primaryRow.renderedSubline, analysis.rendered.subline);
    EXPECT_EQ(primaryRow.renderedInsight, analysis.rendered.insight);
    EXPECT_EQ(primaryRow.insightType, insightTypeName(analysis.report.primary.candidate.type));
    EXPECT_EQ(primaryRow.factsJson, makeFactsJSON(analysis.report.primary.candidate.facts));
    EXPECT_EQ(primaryRow.drillType, "keyFocus");
    const auto rationale = nlohmann::json::parse(primaryRow.rankerRationaleJson);
    EXPECT_TRUE(rationale.is_array());
    EXPECT_GE(rationale.size(), 1u);
    EXPECT_LE(rationale.size(), 3u);
    if (analysis.report.secondary) {
        const auto& secondaryRow = stored.back();
        EXPECT_EQ(secondaryRow.primaryOrSecondary, "secondary");
        EXPECT_EQ(secondaryRow.factsJson, makeFactsJSON(analysis.report.secondary->candidate.facts));
        EXPECT_EQ(secondaryRow.rankerRationaleJson, primaryRow.rankerRationaleJson);
    }

    // The same drill again: an unchanged finding has lost its novelty, and the
    // headline just stored is not shown twice in a row.
    const auto again = AO::analyzeSession(result, CoachingReads{model, history, db.manager.get()}, true, deps);
    const auto& first = analysis.report.primary.candidate;
    const auto& repeat = again.report.primary.candidate;
    if (repeat.type == first.type && repeat.attributionTarget == first.attributionTarget) {
        EXPECT_EQ(repeat.novelty, 0.0);
    }
    EXPECT_NE(again.rendered.headline, analysis.rendered.headline);

    db.manager->shutdown();
    const test::LogRingMark mark;
    const auto closed = AO::analyzeSession(result, CoachingReads{model, history, db.manager.get()}, true, deps);
    EXPECT_FALSE(closed.rendered.headline.empty());
    EXPECT_EQ(closed.report.sessionOrdinal, 1) << "no history on a closed database";
    const auto lines = mark.linesSince();
    EXPECT_EQ(countEvent(lines, "stage_2_detector_failed"), 0u);
    EXPECT_EQ(countEvent(lines, "stage_7_observation_write_failed"), 1u);
}

}  // namespace
}  // namespace tarnwick
