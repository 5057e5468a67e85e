#include "insights/CoachingPipeline.hpp"

#include <algorithm>
#include <cmath>

#include "insights/CoachingObservations.hpp"
#include "insights/CoachingRanking.hpp"
#include "insights/CoachingRenderer.hpp"
#include "insights/CoachingToneGuard.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/AppLog.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view kPairArrow = "\xE2\x86\x92";

std::string withoutPairArrows(std::string text) {
    for (std::size_t at = text.find(kPairArrow); at != std::string::npos; at = text.find(kPairArrow, at)) {
        text.erase(at, kPairArrow.size());
    }
    return text;
}

}  // namespace

std::optional<AttributionTarget> drillAttributionTarget(DrillType drillType, const std::vector<std::string>& targets) {
    if (targets.empty()) return std::nullopt;
    const std::string& first = targets.front();
    using E = MasteryTarget::EntityType;
    std::optional<AttributionTarget> target;
    switch (drillType) {
        case DrillType::keyFocus:
        case DrillType::symbolDrill:
        case DrillType::fingerDrill:
        case DrillType::speedLadder: target = AttributionTarget{text::lowercased(text::trimmed(first)), E::key}; break;
        case DrillType::bigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast:
            target = AttributionTarget{text::lowercased(text::trimmed(withoutPairArrows(first))), E::bigram};
            break;
        case DrillType::trigramFlow:
            target = AttributionTarget{text::prefixCharacters(text::lowercased(text::trimmed(first)), 3), E::trigram};
            break;
        default: return std::nullopt;
    }
    if (target->value.empty()) return std::nullopt;
    return target;
}

double coachingSignalScale(const std::vector<double>& recentResults) {
    if (recentResults.size() < 20) return 3.0;
    std::vector<double> values;
    for (double v : recentResults) {
        if (std::isfinite(v)) values.push_back(v);
    }
    if (values.size() < 2) return 3.0;
    double mean = 0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double variance = 0;
    for (double v : values) variance += (v - mean) * (v - mean);
    const double deviation = std::sqrt(variance / static_cast<double>(values.size()));
    if (!std::isfinite(deviation)) return 3.0;
    return std::clamp(deviation, 0.5, 10.0);
}

CoachingMood coachingMood(double accuracyPct, std::optional<double> previousAccuracyPct) {
    if (!previousAccuracyPct) return {0.5};
    const double value = 1.0 / (1.0 + std::exp(-(accuracyPct - *previousAccuracyPct) / 3.0));
    if (std::isnan(value)) return {0.5};
    return {std::clamp(value, 0.0, 1.0)};
}

bool isEligibleSecondary(const RankedInsight& first, const RankedInsight& second) {
    if (std::fabs(first.finalScore - second.finalScore) > 0.15) return false;
    if (first.candidate.type == second.candidate.type) return false;
    return first.candidate.attributionTarget != second.candidate.attributionTarget;
}

bool hasUsableCoachingText(const RenderedCoaching& rendered) {
    return !text::trimmed(rendered.headline).empty() && !text::trimmed(rendered.insight).empty();
}

CoachingReport assembleCoachingReport(const std::vector<RankedInsight>& ranked, CoachingMood mood,
                                      const SessionContext& context, const TargetAccuracies& targetAccuracies) {
    if (ranked.empty()) throw std::invalid_argument("no ranked insights");
    CoachingReport report;
    report.primary = ranked.front();
    if (ranked.size() > 1 && isEligibleSecondary(ranked[0], ranked[1])) report.secondary = ranked[1];
    report.mood = mood;
    report.sessionContext = context;
    for (const auto& insight : ranked) {
        if (const auto* f = insight.candidate.facts.get<InsightFacts::TradeOff>()) {
            report.reconciledTradeOffs.push_back({f->accuracyDelta, f->speedDelta});
        }
    }
    report.firstSession = context.sessionNumber < 2;
    if (!context.targets.empty()) report.drillTarget = context.targets.front();
    if (const auto target = drillAttributionTarget(context.drillType, context.targets)) {
        if (const auto found = targetAccuracies.find(target->value); found != targetAccuracies.end()) {
            report.drillTargetAccuracy = std::clamp(found->second, 0.0, 1.0);
        }
    }
    report.sessionOrdinal = context.sessionNumber;
    return report;
}

std::optional<CoachingPipeline::Outcome> CoachingPipeline::run(const Input& input, DatabaseManager* db) {
    std::vector<InsightObservation> recent;
    if (db) {
        try {
            recent = db->withCountedPool([](DatabasePool& pool) {
                return pool.read([](Connection& reader) { return DatabaseManager::fetchRecentInsightObservations(reader, 50); });
            });
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::analysisOrchestratorAnalysisorchestratorStage3NoveltyGateFailed, {}, error);
        }
    }
    std::vector<InsightCandidate> found = input.candidates;
    if (input.drill) {
        const UserTypingModel model;
        for (auto candidate : {detectEnergyCurve(model, *input.drill, db), detectFatigue(model, *input.drill, db),
                               detectPBProximity(model, *input.drill, db), detectTradeOff(model, *input.drill, db),
                               detectZeroError(model, *input.drill, db)}) {
            if (candidate) found.push_back(std::move(*candidate));
        }
    }
    const auto candidates = applyInsightNovelty(found, recent);
    const auto target = drillAttributionTarget(input.context.drillType, input.context.targets);
    const auto ranked =
        rankCoachingInsights(candidates, input.context.drillType, target, coachingSignalScale(input.recentResults));
    if (ranked.empty()) return std::nullopt;

    Outcome outcome;
    outcome.ranked = ranked;
    outcome.report = assembleCoachingReport(ranked, coachingMood(input.accuracyPct, input.previousAccuracyPct),
                                            input.context, input.targetAccuracies);
    const RenderedCoaching first = renderCoaching(outcome.report);
    if (hasUsableCoachingText(first)) {
        outcome.rendered = finalizeRenderedCoaching(outcome.report, first, recent,
                                                    [](const CoachingReport& report) { return renderCoaching(report); });
    } else {
        outcome.rendered = RenderedCoaching{"Session complete.", "", "", std::nullopt};
    }
    if (db) {
        try {
            writeInsightObservation(outcome.report, outcome.rendered, ranked, input.sessionId, *db);
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::analysisOrchestratorAnalysisorchestratorStage7ObservationWriteFailed, {}, error);
        }
    }
    return outcome;
}

}  // namespace tarnwick
