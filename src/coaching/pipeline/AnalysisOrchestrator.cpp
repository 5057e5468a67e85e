#include "coaching/pipeline/AnalysisOrchestrator.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <future>

#include <nlohmann/json.hpp>

#include "coaching/CoachingObservations.hpp"
#include "coaching/CoachingRanking.hpp"
#include "coaching/CoachingRenderer.hpp"
#include "coaching/CoachingToneGuard.hpp"
#include "coaching/RhythmConsistencyDetector.hpp"
#include "coaching/pipeline/PathologyImpactDetector.hpp"
#include "diagnosis/SessionFindingsBuilder.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

using OrchestratorEvent = AppLog::EventID;
constexpr std::string_view kTargetPairArrow = "\xE2\x86\x92";
constexpr std::int64_t kAdviceDayMs = 86'400'000;

std::string withoutTargetArrows(std::string text) {
    for (std::size_t at = text.find(kTargetPairArrow); at != std::string::npos; at = text.find(kTargetPairArrow, at)) {
        text.erase(at, kTargetPairArrow.size());
    }
    return text;
}

void logStepFailure(OrchestratorEvent event, std::exception_ptr error) { AppLog::error(event, {}, std::move(error)); }

// The mastery an earlier mastery-delta insight recorded for its target.
std::optional<double> recordedBeforeScore(const std::string& factsJson) {
    try {
        const auto json = nlohmann::json::parse(factsJson);
        const auto found = json.find("beforeScore");
        if (found == json.end()) return std::nullopt;
        if (found->is_number()) return found->get<double>();
        if (!found->is_string()) return std::nullopt;
        const auto text = found->get<std::string>();
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (const std::exception& error) {
        logCaughtError("analysis_orchestrator.advice_before_score", error);
        return std::nullopt;
    }
}

SessionContext sessionContextAt(std::int64_t nowMs, std::int64_t sessionNumber, const DrillResult& result) {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(static_cast<double>(nowMs) / 1000.0));
    std::tm local{};
    localtime_r(&seconds, &local);
    SessionContext context;
    context.timestampMs = nowMs;
    context.hourOfDay = local.tm_hour;
    context.dayOfWeek = local.tm_wday + 1;
    context.sessionNumber = sessionNumber;
    context.drillType = result.drillType;
    context.targets = result.targets;
    return context;
}

CoachingReport fallbackReport(const SessionFindings& findings, CoachingMood mood) {
    const auto& context = findings.sessionContext;
    CoachingReport report;
    report.primary.finalScore = 0;
    report.primary.candidate.type = InsightType::hesitation;
    report.primary.candidate.facts = FirstSessionFacts{context.sessionNumber, std::nullopt, std::nullopt, std::nullopt};
    report.primary.candidate.novelty = 1.0;
    report.mood = mood;
    report.sessionContext = context;
    report.slipped = findings.result.errors > 0;
    report.firstSession = context.sessionNumber < 2;
    if (!context.targets.empty()) report.drillTarget = context.targets.front();
    report.sessionOrdinal = context.sessionNumber;
    return report;
}

}  // namespace

// --- steps

double AnalysisOrchestrator::accuracyNoise(const std::vector<DrillSessionRow>& recent) {
    if (recent.size() < 20) return 3.0;
    auto rows = recent;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    std::vector<double> differences;
    for (std::size_t i = 1; i < rows.size(); ++i) differences.push_back(rows[i].accuracyPct - rows[i - 1].accuracyPct);
    double mean = 0;
    for (double d : differences) mean += d;
    mean /= static_cast<double>(differences.size());
    double variance = 0;
    for (double d : differences) variance += (d - mean) * (d - mean);
    double scale = std::sqrt(variance / static_cast<double>(differences.size()));
    if (!std::isfinite(scale)) scale = 3.0;
    return std::clamp(scale, 0.5, 10.0);
}

std::optional<DrillSessionRow> AnalysisOrchestrator::previousSession(const std::vector<DrillSessionRow>& recent,
                                                                     const DrillResult& result) {
    for (const auto& row : recent) {
        if (std::fabs(row.wpm - result.wpm) > 0.01 || std::fabs(row.accuracyPct - result.accuracy) > 0.01) return row;
    }
    return std::nullopt;
}

std::vector<InsightCandidate> AnalysisOrchestrator::runDetectors(const std::vector<DetectorSpec>& detectors,
                                                                 const CoachingReads& reads,
                                                                 const SessionFindings& findings) {
    // All detectors run at once; each answer keeps its detector's slot.
    std::vector<std::future<std::optional<InsightCandidate>>> running;
    running.reserve(detectors.size());
    for (const auto& detector : detectors) {
        running.push_back(std::async(std::launch::async, [&detector, &reads, &findings]() -> std::optional<InsightCandidate> {
            try {
                return detector.run ? detector.run(reads, findings) : std::nullopt;
            } catch (...) {
                logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage2DetectorFailed, std::current_exception());
                return std::nullopt;
            }
        }));
    }
    std::vector<InsightCandidate> candidates;
    for (auto& slot : running) {
        if (auto candidate = slot.get()) candidates.push_back(std::move(*candidate));
    }
    return candidates;
}

std::optional<InsightCandidate> AnalysisOrchestrator::fallbackCandidate(const std::vector<InsightCandidate>& candidates,
                                                                        const std::vector<DetectorSpec>& detectors) {
    auto keyOf = [&](const InsightCandidate& candidate) {
        const auto at = std::find_if(detectors.begin(), detectors.end(),
                                     [&](const DetectorSpec& d) { return d.type == candidate.type; });
        return std::pair<std::size_t, int>{static_cast<std::size_t>(at - detectors.begin()), rawValue(candidate.type)};
    };
    const InsightCandidate* best = nullptr;
    for (const auto& candidate : candidates) {
        if (!best || keyOf(candidate) < keyOf(*best)) best = &candidate;
    }
    if (!best) return std::nullopt;
    return *best;
}

bool AnalysisOrchestrator::hasRenderableText(const RenderedCoaching& rendered) {
    return !text::trimmed(rendered.headline).empty() && !text::trimmed(rendered.insight).empty();
}

RenderedCoaching AnalysisOrchestrator::fallbackText() { return RenderedCoaching{"Session complete.", "", "", std::nullopt}; }

AnalysisOrchestrator::Analysis AnalysisOrchestrator::analyzeSession(const DrillResult& result,
                                                                    const CoachingReads& reads,
                                                                    bool recordsObservation,
                                                                    const Dependencies& deps) {
    Analysis analysis;
    try {
        // 1. Context.
        const std::int64_t now = deps.nowMs ? deps.nowMs() : currentTimeMs();
        std::int64_t count = 0;
        try {
            if (deps.sessionCount) count = deps.sessionCount(reads);
        } catch (const std::exception& error) {
            logCaughtError("analysis_orchestrator.session_count", error);
        }
        const std::int64_t sessionNumber = std::max<std::int64_t>(count, 1);
        const SessionContext context = sessionContextAt(now, sessionNumber, result);

        // 2. Findings.
        SessionFindings findings;
        try {
            if (!deps.buildFindings) throw std::logic_error("no findings builder");
            findings = deps.buildFindings(result, context);
        } catch (const std::exception&) {
            logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage1FindingsFailed, std::current_exception());
            findings = SessionFindings{};
            findings.result = result;
            findings.sessionContext = context;
        }

        // 3. History: noise scale, previous drill, mood.
        std::vector<DrillSessionRow> recent;
        try {
            if (deps.recentSessions) recent = deps.recentSessions(reads, 20);
        } catch (const std::exception& error) {
            logCaughtError("analysis_orchestrator.recent_sessions", error);
        }
        const double noise = accuracyNoise(recent);
        CoachingMood mood{0.5};
        if (const auto previous = previousSession(recent, result)) {
            const double value = 1.0 / (1.0 + std::exp(-(result.accuracy - previous->accuracyPct) / 3.0));
            mood.value = std::isnan(value) ? 0.5 : std::clamp(value, 0.0, 1.0);
        }

        // 4. Detectors.
        auto candidates = runDetectors(deps.detectors, reads, findings);

        // 5. Novelty.
        std::vector<InsightObservation> observations;
        try {
            if (!deps.fetchRecentObservations || !deps.applyNovelty) throw std::logic_error("no novelty step");
            observations = deps.fetchRecentObservations(reads.database, 50);
            candidates = deps.applyNovelty(candidates, observations);
        } catch (const std::exception&) {
            logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage3NoveltyGateFailed, std::current_exception());
            for (auto& candidate : candidates) candidate.novelty = 1.0;
            observations.clear();
        }

        // 6. Ranking, 7. its fallback.
        const auto target = drillAttributionTarget(findings.sessionContext.drillType, findings.sessionContext.targets);
        std::vector<RankedInsight> ranked;
        try {
            if (!deps.rank) throw std::logic_error("no ranking");
            ranked = deps.rank(candidates, findings.sessionContext.drillType, target, noise);
        } catch (const std::exception&) {
            logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage4RankerFailed, std::current_exception());
            ranked.clear();
        }
        if (ranked.empty()) {
            if (auto candidate = fallbackCandidate(candidates, deps.detectors)) {
                ranked.push_back(RankedInsight{std::move(*candidate), 0.0});
            }
        }

        // 8. Report.
        try {
            if (!deps.assembleReport) throw std::logic_error("no report assembly");
            analysis.report = deps.assembleReport(ranked, findings, candidates, mood);
        } catch (const std::exception&) {
            logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage5ReportAssemblyFailed,
                       std::current_exception());
            analysis.report = fallbackReport(findings, mood);
        }

        // 9. Render, tone check and repeat avoidance.
        try {
            if (!deps.render) throw std::logic_error("no renderer");
            const RenderedCoaching rendered = deps.render(analysis.report);
            if (!hasRenderableText(rendered)) throw std::runtime_error("empty render output");
            analysis.rendered = finalizeRenderedCoaching(analysis.report, rendered, observations, deps.render);
        } catch (const std::exception&) {
            logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage6RenderFailed, std::current_exception());
            analysis.rendered = fallbackText();
        }

        // 10. What was shown.
        if (recordsObservation) {
            const std::int64_t sessionId = recent.empty() ? sessionNumber : recent.front().id;
            try {
                if (!deps.writeObservation) throw std::logic_error("no observation writer");
                deps.writeObservation(analysis.report, analysis.rendered, ranked, sessionId, reads.database);
            } catch (const std::exception&) {
                logStepFailure(OrchestratorEvent::analysisOrchestratorAnalysisorchestratorStage7ObservationWriteFailed,
                           std::current_exception());
            }
        }
    } catch (...) {
        // The end of a call that never throws. Only an allocation failure
        // reaches here; the drill still gets its line.
        logCaughtError("analysis_orchestrator.analysis");
        analysis.rendered = fallbackText();
    }
    return analysis;
}

// --- the standard set

AnalysisOrchestrator::Dependencies AnalysisOrchestrator::Dependencies::standard(const Environment& environment) {
    Dependencies deps;
    deps.detectors = standardDetectors(environment);
    deps.buildFindings = [](const DrillResult& result, const SessionContext& context) {
        return SessionFindingsBuilder::build(result, context);
    };
    deps.fetchRecentObservations = [](DatabaseManager* database, int count) {
        if (!database) throw std::runtime_error("no database");
        return database->withCountedPool([count](DatabasePool& pool) {
            return pool.read([count](Connection& reader) {
                return insight_state_queries::fetchRecentInsightObservations(reader, count);
            });
        });
    };
    deps.applyNovelty = [](const std::vector<InsightCandidate>& candidates,
                           const std::vector<InsightObservation>& observations) {
        return applyInsightNovelty(candidates, observations);
    };
    deps.rank = [](const std::vector<InsightCandidate>& candidates, DrillType drillType,
                   const std::optional<AttributionTarget>& target, double noise) {
        return rankCoachingInsights(candidates, drillType, target, noise);
    };
    deps.assembleReport = [](const std::vector<RankedInsight>& ranked, const SessionFindings& findings,
                             const std::vector<InsightCandidate>& candidates, CoachingMood mood) {
        return assembleCoachingReport(ranked, findings, candidates, mood);
    };
    deps.render = [](const CoachingReport& report) { return renderCoaching(report); };
    deps.writeObservation = [](const CoachingReport& report, const RenderedCoaching& rendered,
                               const std::vector<RankedInsight>& ranked, std::int64_t sessionId,
                               DatabaseManager* database) {
        if (!database) throw std::runtime_error("no database");
        writeInsightObservation(report, rendered, ranked, sessionId, *database);
    };
    deps.sessionCount = [](const CoachingReads& reads) { return reads.model.drillSessionCount(reads.database); };
    deps.recentSessions = [](const CoachingReads& reads, int limit) {
        return reads.model.recentDrillSessions(limit, reads.database);
    };
    deps.nowMs = [] { return currentTimeMs(); };
    return deps;
}

std::vector<AnalysisOrchestrator::DetectorSpec> AnalysisOrchestrator::standardDetectors(const Environment& environment) {
    using T = InsightType;
    using R = const CoachingReads&;
    using F = const SessionFindings&;
    return {
        {T::hesitation, [](R r, F f) { return detectHesitation(r, f); }},
        {T::perKeyMasteryDelta, [](R r, F f) { return detectPerKeyMasteryDelta(r, f); }},
        {T::perBigramMasteryDelta, [](R r, F f) { return detectPerBigramMasteryDelta(r, f); }},
        {T::rhythmConsistency, [](R r, F f) { return detectRhythmConsistency(r.model, f, std::nullopt, r.database); }},
        {T::trajectory, [](R r, F) { return detectTrajectory(r); }},
        {T::streak, [](R r, F) { return detectStreak(r); }},
        {T::pbProximity, [](R r, F f) { return detectPBProximity(r.model, finishedDrill(f), r.database); }},
        {T::energyCurve, [](R r, F f) { return detectEnergyCurve(r.model, finishedDrill(f), r.database); }},
        {T::fatigue, [](R r, F f) { return detectFatigue(r.model, finishedDrill(f), r.database); }},
        {T::tradeOff, [](R r, F f) { return detectTradeOff(r.model, finishedDrill(f), r.database); }},
        {T::zeroError, [](R r, F f) { return detectZeroError(r.model, finishedDrill(f), r.database); }},
        {T::firstSession, [](R, F f) { return detectFirstSession(f); }},
        {T::trajectoryReversal, [](R r, F) { return detectTrajectoryReversal(r); }},
        {T::adviceLoopClosure, [](R r, F f) { return detectAdviceLoopClosure(r, f); }},
        {T::pathologyImpact,
         [environment](R r, F f) { return detectPathologyImpactForCurrentLayout(r, f, environment); }},
    };
}

// --- the orchestrator's own detectors

std::optional<InsightCandidate> AnalysisOrchestrator::detectStreak(const CoachingReads& reads) {
    const std::int64_t days = reads.history.drillStreakDays();
    if (days < 2) return std::nullopt;
    InsightCandidate candidate;
    candidate.type = InsightType::streak;
    candidate.facts = StreakFacts{StreakFacts::StreakType::dailySessions, days, std::nullopt};
    candidate.signal = static_cast<double>(days) / 10.0;
    candidate.confidence = days == 2 ? 0.6666666666666666 : 1.0;
    candidate.novelty = 1.0;
    return candidate;
}

std::optional<InsightCandidate> AnalysisOrchestrator::detectAdviceLoopClosure(const CoachingReads& reads,
                                                                              const SessionFindings& findings) {
    const auto rows = reads.history.recentTargetedObservations(20);
    const std::int64_t currentSession = findings.sessionContext.sessionNumber;
    const std::int64_t now = findings.sessionContext.timestampMs;
    for (const auto& row : rows) {
        if (!row.attributionTarget) continue;
        const std::int64_t gap = currentSession - row.sessionNumber;
        if (gap < 2) continue;
        // The advice's own record of the target's mastery then; rows without one say nothing of it.
        const auto before = recordedBeforeScore(row.factsJson);
        if (!before) continue;
        const std::string& target = *row.attributionTarget;
        const bool isKey = text::characters(target).size() == 1;
        const auto mastery = isKey ? reads.history.currentKeyMastery(target) : reads.history.currentBigramMastery(target);
        if (!mastery) continue;
        const double improvement = *mastery - *before;
        if (!(improvement >= 0.03 - 1e-12)) continue;
        AdviceLoopClosureFacts facts;
        facts.targetKey = target;
        facts.originalInsightType = InsightType::hesitation;
        for (InsightType type : kAllInsightTypes) {
            if (rawValue(type) == row.insightTypeRaw) facts.originalInsightType = type;
        }
        facts.improvementPct = improvement * 100.0;
        const std::int64_t elapsed = now - row.timestampMs;
        facts.daysSinceAdvice = elapsed >= kAdviceDayMs ? elapsed / kAdviceDayMs : 1;
        InsightCandidate candidate;
        candidate.type = InsightType::adviceLoopClosure;
        candidate.facts = facts;
        candidate.signal = facts.improvementPct / 100.0;
        candidate.confidence = std::min(static_cast<double>(gap) / 5.0, 1.0);
        candidate.novelty = 1.0;
        candidate.attributionTarget =
            AttributionTarget{target, isKey ? MasteryTarget::EntityType::key : MasteryTarget::EntityType::bigram};
        return candidate;
    }
    return std::nullopt;
}

std::optional<InsightCandidate> AnalysisOrchestrator::detectPathologyImpactForCurrentLayout(
    const CoachingReads& reads, const SessionFindings& findings, const Environment& environment) {
    if (!reads.database) return std::nullopt;
    return detectPathologyImpact(findings, environment.regime, environment.inputSourceId, *reads.database);
}

// --- report assembly

CoachingReport AnalysisOrchestrator::assembleCoachingReport(const std::vector<RankedInsight>& ranked,
                                                            const SessionFindings& findings,
                                                            const std::vector<InsightCandidate>& candidates,
                                                            CoachingMood mood) {
    if (ranked.empty()) throw NoRankedInsights();
    const auto& context = findings.sessionContext;
    CoachingReport report;
    report.primary = ranked.front();
    if (ranked.size() > 1 && canPairAsSecondary(ranked[0], ranked[1])) report.secondary = ranked[1];
    report.mood = mood;
    report.sessionContext = context;
    report.slipped = findings.result.errors > 0;
    for (const auto& candidate : candidates) {
        if (const auto* f = candidate.facts.get<InsightFacts::TradeOff>()) {
            report.reconciledTradeOffs.push_back({f->accuracyDelta, f->speedDelta});
        }
    }
    report.firstSession = context.sessionNumber < 2;
    if (!context.targets.empty()) report.drillTarget = context.targets.front();
    if (const auto target = drillAttributionTarget(context.drillType, context.targets)) {
        report.drillTargetAccuracy = drillTargetAccuracy(*target, findings);
    }
    report.sessionOrdinal = context.sessionNumber;
    return report;
}

std::optional<AttributionTarget> AnalysisOrchestrator::drillAttributionTarget(DrillType drillType,
                                                                              const std::vector<std::string>& targets) {
    if (targets.empty()) return std::nullopt;
    const std::string first = text::trimmed(targets.front());
    if (first.empty()) return std::nullopt;
    using E = MasteryTarget::EntityType;
    AttributionTarget target;
    switch (drillType) {
        case DrillType::keyFocus:
        case DrillType::symbolDrill:
        case DrillType::fingerDrill:
        case DrillType::speedLadder: target = {text::lowercased(first), E::key}; break;
        case DrillType::bigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast:
            target = {text::lowercased(text::trimmed(withoutTargetArrows(targets.front()))), E::bigram};
            break;
        case DrillType::trigramFlow: target = {text::prefixCharacters(text::lowercased(first), 3), E::trigram}; break;
        default: target = {text::lowercased(first), E::word}; break;
    }
    if (target.value.empty()) return std::nullopt;
    return target;
}

bool AnalysisOrchestrator::canPairAsSecondary(const RankedInsight& first, const RankedInsight& second) {
    if (std::fabs(first.finalScore - second.finalScore) > 0.15 + 1e-12) return false;
    if (first.candidate.type == second.candidate.type) return false;
    return first.candidate.attributionTarget != second.candidate.attributionTarget;
}

std::optional<double> AnalysisOrchestrator::drillTargetAccuracy(const AttributionTarget& target,
                                                                const SessionFindings& findings) {
    const auto& log = findings.result.keystrokeLog;
    auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    auto lower = [](const std::string& s) { return text::lowercased(s); };
    switch (target.type) {
        case MasteryTarget::EntityType::word: {
            const auto& words = findings.result.wordAccuracies;
            if (!words) return std::nullopt;
            if (const auto exact = words->find(target.value); exact != words->end()) return clamp01(exact->second / 100);
            const std::string wanted = lower(text::trimmed(target.value));
            if (wanted.empty()) return std::nullopt;
            for (const auto& [word, percent] : *words) {
                if (lower(word) == wanted) return clamp01(percent / 100);
            }
            return std::nullopt;
        }
        case MasteryTarget::EntityType::key: {
            const std::string wanted = lower(text::trimmed(target.value));
            if (!wanted.empty() && !log.empty()) {
                int total = 0, wrong = 0;
                for (const auto& k : log) {
                    if (lower(k.character) != wanted) continue;
                    ++total;
                    if (!k.correct) ++wrong;
                }
                if (total >= 1) return clamp01(1.0 - static_cast<double>(wrong) / total);
            }
            for (const auto& finding : findings.weakestKeys) {
                if (lower(finding.key) == lower(target.value)) return clamp01(1.0 - finding.errorRate);
            }
            return std::nullopt;
        }
        case MasteryTarget::EntityType::bigram: {
            const std::string wanted = lower(text::trimmed(withoutTargetArrows(target.value)));
            if (text::characters(wanted).size() == 2 && log.size() >= 2) {
                int total = 0, wrong = 0;
                for (std::size_t i = 1; i < log.size(); ++i) {
                    if (lower(log[i - 1].character) + lower(log[i].character) != wanted) continue;
                    ++total;
                    if (!log[i].correct) ++wrong;
                }
                if (total >= 1) return clamp01(1.0 - static_cast<double>(wrong) / total);
            }
            for (const auto& finding : findings.weakestBigrams) {
                if (lower(finding.bigram) == wanted) return clamp01(1.0 - finding.errorRate);
            }
            return std::nullopt;
        }
        case MasteryTarget::EntityType::trigram: {
            const std::string wanted = text::prefixCharacters(lower(text::trimmed(target.value)), 3);
            if (text::characters(wanted).size() != 3 || log.size() <= 2) return std::nullopt;
            int total = 0, wrong = 0;
            for (std::size_t i = 2; i < log.size(); ++i) {
                if (lower(log[i - 2].character) + lower(log[i - 1].character) + lower(log[i].character) != wanted) {
                    continue;
                }
                ++total;
                if (!log[i].correct) ++wrong;
            }
            if (total >= 1) return clamp01(1.0 - static_cast<double>(wrong) / total);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace tarnwick
