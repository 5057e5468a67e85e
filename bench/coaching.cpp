#include <benchmark/benchmark.h>

#include "insights/CoachingObservations.hpp"
#include "insights/CoachingRanking.hpp"
#include "insights/CoachingRenderer.hpp"
#include "insights/CoachingToneGuard.hpp"
#include "insights/TemplateFragments.hpp"

using namespace tarnwick;

namespace {

InsightCandidate hesitationCandidate(const std::string& key, std::int64_t delayMs) {
    InsightCandidate c;
    c.type = InsightType::hesitation;
    HesitationFacts facts{key, delayMs, 4, 5};
    facts.previousDelayMs = delayMs + 40;
    facts.pbDelayMs = delayMs - 20;
    c.facts = facts;
    c.signal = static_cast<double>(delayMs) / 1000.0;
    c.confidence = 0.8;
    c.novelty = 1;
    c.actionability = 0.7;
    c.attributionTarget = AttributionTarget{key, MasteryTarget::EntityType::key};
    return c;
}

CoachingReport sampleReport(std::int64_t ordinal) {
    CoachingReport report;
    report.primary = {hesitationCandidate("e", 320), 1.0};
    InsightCandidate fatigue;
    fatigue.type = InsightType::fatigue;
    fatigue.facts = FatigueFacts{15, 9, 21};
    report.secondary = RankedInsight{fatigue, 0.9};
    report.mood = {0.55};
    report.sessionContext.drillType = DrillType::bigramFlow;
    report.drillTarget = "t\xE2\x86\x92h";
    report.drillTargetAccuracy = 0.875;
    report.sessionOrdinal = ordinal;
    return report;
}

// Building the 256 fragments (what the first read of the catalogue costs).
void BM_CatalogueBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto headline = TemplateFragments::headlineFragments();
        auto insight = TemplateFragments::insightFragments();
        auto secondary = TemplateFragments::secondaryFragments();
        auto stageHeadline = TemplateFragments::stageHeadlineFragments();
        auto stageInsight = TemplateFragments::stageInsightFragments();
        auto pathology = TemplateFragments::pathologyImpactFragments();
        benchmark::DoNotOptimize(headline.data());
        benchmark::DoNotOptimize(pathology.data());
    }
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMicrosecond);

// What the results screen waits for: render, tone guard and repeat avoidance
// against two recent headlines that force the three re-renders.
void BM_RenderAndFinalize(benchmark::State& state) {
    TemplateFragments::catalogue();
    std::int64_t ordinal = 0;
    for (auto _ : state) {
        const auto report = sampleReport(++ordinal);
        const auto first = renderCoaching(report);
        std::vector<InsightObservation> recent(2);
        recent[0].sessionId = 1;
        recent[0].primaryOrSecondary = "primary";
        recent[0].renderedHeadline = first.headline;
        recent[1] = recent[0];
        recent[1].sessionId = 2;
        const auto rendered = finalizeRenderedCoaching(report, first, recent,
                                                       [](const CoachingReport& r) { return renderCoaching(r); });
        benchmark::DoNotOptimize(rendered.headline.data());
    }
}
BENCHMARK(BM_RenderAndFinalize)->Unit(benchmark::kMicrosecond);

// Novelty against the 50 newest observations and ranking of ten candidates.
void BM_NoveltyAndRanking(benchmark::State& state) {
    std::vector<InsightCandidate> candidates;
    std::vector<InsightObservation> observations;
    for (int i = 0; i < 10; ++i) candidates.push_back(hesitationCandidate(std::string(1, char('a' + i)), 300 + i));
    for (int i = 0; i < 50; ++i) {
        InsightObservation o;
        o.insightType = "hesitation";
        o.attributionTarget = std::string(1, char('a' + i % 26));
        o.signal = 0.3;
        observations.push_back(o);
    }
    const AttributionTarget target{"e", MasteryTarget::EntityType::key};
    for (auto _ : state) {
        const auto novel = applyInsightNovelty(candidates, observations);
        const auto ranked = rankCoachingInsights(novel, DrillType::keyFocus, target, 3.0);
        benchmark::DoNotOptimize(ranked.data());
    }
}
BENCHMARK(BM_NoveltyAndRanking)->Unit(benchmark::kMicrosecond);

}  // namespace
